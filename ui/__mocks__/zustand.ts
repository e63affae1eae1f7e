// Every store made with `create` goes back to its first state after each test.
import { act } from '@testing-library/react';
import { afterEach, vi } from 'vitest';
import type * as Zustand from 'zustand';

const actual = await vi.importActual<typeof Zustand>('zustand');
const resets = new Set<() => void>();

function createAndTrack<T>(initializer: Zustand.StateCreator<T>): Zustand.UseBoundStore<Zustand.StoreApi<T>> {
  const store = actual.create(initializer);
  const initial = store.getInitialState();
  resets.add(() => store.setState(initial, true));
  return store;
}

export const create = (<T>(initializer?: Zustand.StateCreator<T>) =>
  initializer ? createAndTrack(initializer) : createAndTrack) as typeof actual.create;

afterEach(() => {
  act(() => resets.forEach((reset) => reset()));
});

export * from 'zustand';
