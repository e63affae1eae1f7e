import type { KorvelIpc } from '../kit/bridge';

export interface ShellCall {
  cmd: string;
  args: unknown;
}

/** A stand-in for the shell's IPC object that records calls and answers from a table. */
export function installFakeShell(
  answer: (call: ShellCall) => string | Promise<string> = () => JSON.stringify({ ok: null }),
) {
  const calls: ShellCall[] = [];
  const listeners = new Map<string, Map<number, (payloadJson: string) => void>>();
  let nextId = 1;
  const shell: KorvelIpc = {
    invoke(cmd, argsJson) {
      const call = { cmd, args: JSON.parse(argsJson) as unknown };
      calls.push(call);
      return Promise.resolve(answer(call));
    },
    listen(event, handler) {
      const id = nextId++;
      const byId = listeners.get(event) ?? new Map();
      byId.set(id, handler);
      listeners.set(event, byId);
      return id;
    },
    unlisten(id) {
      listeners.forEach((byId) => byId.delete(id));
    },
  };
  window.__KORVEL_IPC__ = shell;
  return {
    calls,
    emit(event: string, payload: unknown) {
      listeners.get(event)?.forEach((handler) => handler(JSON.stringify(payload)));
    },
    /** Sends the payload's text as it is, JSON or not. */
    emitText(event: string, payloadJson: string) {
      listeners.get(event)?.forEach((handler) => handler(payloadJson));
    },
  };
}
