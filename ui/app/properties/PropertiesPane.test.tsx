import { DndContext } from '@dnd-kit/core';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { localeStore } from '../../kit/i18n/localeStore';
import type { FieldName } from '../../kit/records';
import { readRecord } from '../../test/records';
import { editorStore, fieldOrder } from '../form';
import { groupsStore, type PropertyGroup } from '../groups';
import { PropertiesPane } from './PropertiesPane';

const renderPane = () =>
  render(
    <DndContext>
      <PropertiesPane />
    </DndContext>,
  );
const row = (field: FieldName) => document.querySelector<HTMLElement>(`[data-field="${field}"]`)!;
const pushOf = (field: FieldName) => within(row(field)).getByRole('button', { name: 'Add to group' });
const setGroups = (...groups: PropertyGroup[]) => act(() => groupsStore.setState({ groups }));

beforeEach(() => localeStore.getState().setLocale('en'));

describe('PropertiesPane', () => {
  it('lists the ungrouped properties by section and counts them', () => {
    setGroups({ id: 'g', name: 'G', dataType: 'text', memberIds: ['directors', 'producers', 'writers', 'publisher', 'content_provider', 'encoded_by', 'author_url', 'promotion_url'] });
    renderPane();
    expect(screen.getByText('17 ungrouped')).toBeTruthy();
    // The sections are the named groups (a row, which holds its push button, is a group too).
    const sections = screen.getAllByRole('group').filter((g) => g.hasAttribute('aria-label'));
    expect(sections.map((g) => g.getAttribute('aria-label'))).toEqual(['Description', 'Media', 'Content']);
    expect(row('directors')).toBeNull();
  });

  it('shows the empty state when every property is in a group', () => {
    setGroups({ id: 'g', name: 'G', dataType: null, memberIds: fieldOrder });
    renderPane();
    expect(screen.getByText('0 ungrouped')).toBeTruthy();
    expect(screen.getByText('All properties grouped')).toBeTruthy();
  });

  it('shows values with exactly one file loaded, none with two', () => {
    editorStore.getState().loadFromSelection([readRecord('/v/a.mp4', { title: 'Đà Lạt', rating: 3, genre: '' })]);
    const { unmount } = renderPane();
    expect(row('title').textContent).toContain('Đà Lạt');
    expect(row('rating').textContent).toContain('★★★');
    unmount();
    act(() =>
      editorStore.getState().loadFromSelection([readRecord('/v/a.mp4', { title: 'Đà Lạt' }), readRecord('/v/b.mp4', { title: 'Đà Lạt' })]),
    );
    renderPane();
    expect(row('title').textContent).not.toContain('Đà Lạt');
  });

  it('enables the push button only for an active group of no type or the same type, and pushes one field', () => {
    setGroups({ id: 'g1', name: 'Numbers', dataType: 'number', memberIds: ['year'] }, { id: 'g2', name: 'Empty', dataType: null, memberIds: [] });
    renderPane();
    expect(pushOf('title').hasAttribute('disabled')).toBe(true);

    act(() => editorStore.getState().selectGroup('g1'));
    expect(pushOf('beats_per_minute').hasAttribute('disabled')).toBe(false);
    expect(pushOf('title').hasAttribute('disabled')).toBe(true);

    // Multi-selecting first does not change what the button pushes.
    fireEvent.click(row('title'));
    act(() => editorStore.getState().selectGroup('g2'));
    fireEvent.click(row('subtitle'), { ctrlKey: true });
    fireEvent.click(pushOf('subtitle'));
    expect(groupsStore.getState().groups[1]).toMatchObject({ dataType: 'text', memberIds: ['subtitle'] });
    expect(row('subtitle')).toBeNull();
    // The press was not a click on the row: the group stays active.
    expect(editorStore.getState()).toMatchObject({ selectionMode: 'group', activeGroupId: 'g2' });
  });

  it('a plain click makes the row the active property; ctrl and shift clicks do not', () => {
    act(() => editorStore.getState().selectGroup('g1'));
    renderPane();
    fireEvent.click(row('genre'), { ctrlKey: true });
    fireEvent.click(row('title'), { shiftKey: true });
    expect(editorStore.getState()).toMatchObject({ selectionMode: 'group', activeGroupId: 'g1' });
    expect(['title', 'subtitle', 'rating', 'tags', 'comments', 'contributing_artists', 'year', 'genre'].every((f) => row(f as FieldName).hasAttribute('data-multi'))).toBe(true);
    fireEvent.click(row('year'));
    expect(editorStore.getState()).toMatchObject({ selectionMode: 'property', activeField: 'year', activeGroupId: null });
    expect(row('year').hasAttribute('data-active')).toBe(true);
    expect(row('title').hasAttribute('data-multi')).toBe(false);
  });
});
