// The update's status as the prompts see it, the interface they act through, and the rules of
// which prompt shows when.

export type UpdateState = 'idle' | 'checking' | 'up-to-date' | 'available' | 'downloading' | 'downloaded' | 'error';

export interface UpdateStatus {
  state: UpdateState;
  version?: string;
  progressPercent?: number;
  error?: string;
  lastCheckedAt?: string;
}

export interface UpdateBridge {
  getStatus(): Promise<UpdateStatus>;
  onStatusChange(listener: (status: UpdateStatus) => void): () => void;
  checkNow(): Promise<UpdateStatus>;
  downloadNow(): Promise<void>;
  installNow(): Promise<void>;
}

const PROMPT_STATES: readonly UpdateState[] = ['available', 'downloading', 'downloaded', 'error'];

export function isPromptState(state: UpdateState): boolean {
  return PROMPT_STATES.includes(state);
}

export function showUpdateModal(state: UpdateState, dismissed: boolean, forced: boolean): boolean {
  return isPromptState(state) && !(dismissed && !forced);
}

export function showForceDialog(forced: boolean, environmentKnown: boolean, state: UpdateState): boolean {
  return forced && environmentKnown && !isPromptState(state);
}

export function showLaterButton(forced: boolean): boolean {
  return !forced;
}

/** An update is offered: on offer, being fetched, or fetched. */
export function isUpdateOffered(state: UpdateState): boolean {
  return state === 'available' || state === 'downloading' || state === 'downloaded';
}

/** A percent for display: whole, within 0..100; null without a number. */
export function shownPercent(percent: number | undefined): number | null {
  if (typeof percent !== 'number' || Number.isNaN(percent)) return null;
  return Math.min(100, Math.max(0, Math.round(percent)));
}
