import { describe, expect, it } from 'vitest';
import { matchesAudience, rolloutBucket } from './rollout';
import type { Audience, ChannelEnvironment } from './types';
import { compareVersions } from './versions';

describe('compareVersions', () => {
  it.each([
    ['1.2.0', '1.10.0', -1],
    ['1.10.0', '1.2.0', 1],
    ['1.0.0-beta.1', '1.0.0', -1],
    ['1.0.0', '1.0.0-rc.1', 1],
    ['1.0.0+build.7', '1.0.0', 0],
    ['1.0.0-beta.10', '1.0.0-beta.9', -1], // pre-releases compare as texts
    ['1.0.0-alpha', '1.0.0-alpha', 0],
    ['1.1', '1.1.0', 0], // a missing number counts as 0
    ['2.0.0', '1.99.99', 1],
    ['1.1.9', '1.2.0', -1],
  ])('%s against %s', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });
});

describe('rolloutBucket', () => {
  it('is FNV-1a over the UTF-16 code units of "device::id", modulo 100', () => {
    // Worked by hand from the 32-bit FNV-1a definition.
    const fnv = (text: string) => {
      let h = 0x811c9dc5;
      for (const unit of Array.from({ length: text.length }, (_, i) => text.charCodeAt(i))) {
        h = (h ^ unit) >>> 0;
        h = Number((BigInt(h) * 16777619n) % 4294967296n);
      }
      return h % 100;
    };
    for (const [device, id] of [
      ['dev-1', 'n1'],
      ['4f1c2b7e-0000-4000-8000-000000000000', 'release-1.2'],
      ['thiết-bị', 'ưu-đãi'], // code units above 0xFF are XORed in whole
      ['😀', 'x'], // a surrogate pair is two code units
    ]) {
      expect(rolloutBucket(device!, id!)).toBe(fnv(`${device}::${id}`));
    }
    // The published test vector: FNV-1a 32 of "a" is 0xe40c292c.
    expect(fnv('a')).toBe(0xe40c292c % 100);
  });
});

describe('matchesAudience', () => {
  const env: ChannelEnvironment = { app: 'korvel', appVersion: '1.1.6', deviceId: 'dev-1', locale: 'vi', channel: 'stable' };
  const base: Audience = { app: 'korvel', channel: 'stable', min_version: null, max_version: null, locale: null, rollout_pct: 100 };

  it.each<[string, Partial<Audience>, boolean]>([
    ['the same app', {}, true],
    ['both apps', { app: 'both' }, true],
    ['another app', { app: 'velmora' }, false],
    ['another channel', { channel: 'beta' }, false],
    ['the starting language', { locale: 'vi' }, true],
    ['another language', { locale: 'en' }, false],
    ['min equal to the running version', { min_version: '1.1.6' }, true],
    ['min above', { min_version: '1.1.7' }, false],
    ['max equal', { max_version: '1.1.6' }, true],
    ['max below', { max_version: '1.1.5' }, false],
    ['max below only by pre-release', { max_version: '1.1.6-rc.1' }, false],
    ['rollout 0', { rollout_pct: 0 }, false],
  ])('%s', (_name, change, expected) => {
    expect(matchesAudience({ ...base, ...change }, env, 'n1')).toBe(expected);
  });

  it('splits a partial rollout by device and notice, the same answer every time', () => {
    const devices = Array.from({ length: 400 }, (_, i) => `device-${i}`);
    const shown = devices.filter((deviceId) => matchesAudience({ ...base, rollout_pct: 50 }, { ...env, deviceId }, 'n1'));
    expect(shown.length).toBeGreaterThan(140);
    expect(shown.length).toBeLessThan(260);
    for (const deviceId of devices.slice(0, 20)) {
      const once = matchesAudience({ ...base, rollout_pct: 50 }, { ...env, deviceId }, 'n1');
      expect(matchesAudience({ ...base, rollout_pct: 50 }, { ...env, deviceId }, 'n1')).toBe(once);
      expect(once).toBe(rolloutBucket(deviceId, 'n1') < 50);
    }
  });
});
