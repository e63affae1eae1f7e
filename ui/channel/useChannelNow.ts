import { useEffect, useState } from 'react';

/** The current time, renewed every minute so that counts and "5 minutes ago" stay true. */
export function useChannelNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}
