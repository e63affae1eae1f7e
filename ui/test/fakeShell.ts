import type { KorvelIpc, Unlisten } from '../kit/bridge';

export interface ShellCall {
  cmd: string;
  args: unknown;
}

/** A stand-in for the shell's IPC object that records calls and answers from a table. */
export function installFakeShell(
  answer: (call: ShellCall) => string | Promise<string> = () => JSON.stringify({ ok: null }),
) {
  const calls: ShellCall[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const shell: KorvelIpc = {
    invoke(cmd, argsJson) {
      const call = { cmd, args: JSON.parse(argsJson) as unknown };
      calls.push(call);
      return Promise.resolve(answer(call));
    },
    listen(event, handler): Unlisten {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
  };
  window.__KORVEL_IPC__ = shell;
  return {
    calls,
    emit(event: string, payload: unknown) {
      listeners.get(event)?.forEach((handler) => handler(payload));
    },
  };
}
