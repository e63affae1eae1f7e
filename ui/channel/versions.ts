// Version order of the channel: SemVer cores numerically, build metadata ignored, and a
// pre-release below its release. Two pre-releases compare as plain texts, so "beta.10" sorts
// before "beta.9"; the maker's feeds rely on exactly that order.

function split(version: string): { core: number[]; pre: string | null } {
  const withoutBuild = version.split('+', 1)[0] ?? '';
  const dash = withoutBuild.indexOf('-');
  const coreText = dash < 0 ? withoutBuild : withoutBuild.slice(0, dash);
  const pre = dash < 0 ? null : withoutBuild.slice(dash + 1);
  const core = coreText.split('.').map((part) => Number.parseInt(part, 10));
  return { core, pre };
}

/** Negative when a is lower than b, 0 when equal, positive when higher. */
export function compareVersions(a: string, b: string): number {
  const left = split(a);
  const right = split(b);
  for (let i = 0; i < 3; i++) {
    const x = left.core[i];
    const y = right.core[i];
    const l = x === undefined || Number.isNaN(x) ? 0 : x;
    const r = y === undefined || Number.isNaN(y) ? 0 : y;
    if (l !== r) return l < r ? -1 : 1;
  }
  if (left.pre === null && right.pre === null) return 0;
  if (left.pre === null) return 1;
  if (right.pre === null) return -1;
  if (left.pre === right.pre) return 0;
  return left.pre < right.pre ? -1 : 1;
}
