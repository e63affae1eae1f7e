import type { Manifest } from './types';

/** The manifest in force until a signed one is accepted: version 0, nothing in it. */
export function defaultManifest(now: number = Date.now()): Manifest {
  return {
    schema_version: 2,
    manifest_version: 0,
    issued_at: new Date(now).toISOString(),
    expires_at: new Date(now + 1000).toISOString(),
    channel: 'stable',
    update_policy: {},
    maintenance: null,
    providers: {},
    kill_switches: { disable_provider: [], disable_capcut_effects: [], force_disable_features: [] },
    notifications: [],
    feature_flags: {},
  };
}
