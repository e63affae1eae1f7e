import { describe, expect, it } from 'vitest';
import { installFakeShell } from '../test/fakeShell';
import { openCallToAction } from './openCallToAction';

describe('openCallToAction', () => {
  it.each(['https://quorvane.com/a?b=1', 'http://example.com', 'mailto:help@quorvane.com', 'tel:+84123456789'])(
    'hands %s to the opener',
    async (url) => {
      const shell = installFakeShell();
      await openCallToAction(url);
      expect(shell.calls).toEqual([{ cmd: 'plugin:opener|open_url', args: { url } }]);
    },
  );

  it.each(['file:///etc/passwd', 'javascript:alert(1)', 'smb://host/share', 'not a url'])('refuses %s without asking the shell', async (url) => {
    const shell = installFakeShell();
    await expect(openCallToAction(url)).rejects.toThrow();
    expect(shell.calls).toEqual([]);
  });

  it('fails when the shell refuses', async () => {
    installFakeShell(() => JSON.stringify({ err: 'not allowed by the scope' }));
    await expect(openCallToAction('https://x.example')).rejects.toBe('not allowed by the scope');
  });
});
