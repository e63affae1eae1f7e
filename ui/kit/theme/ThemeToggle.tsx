import { ToggleButton, ToggleButtonGroup } from '@heroui/react';
import type { Key } from 'react';
import { MoonIcon, SunIcon } from '../icons';
import { useThemeMode, type ThemeMode } from './themeMode';

function asMode(key: Key | undefined): ThemeMode | undefined {
  return key === 'light' || key === 'dark' ? key : undefined;
}

// The toggle's labels, Vietnamese in every interface language; the group carries the dark one's.
const LIGHT_LABEL = 'Sáng';
const DARK_LABEL = 'Tối';

export function ThemeToggle() {
  const { mode, setMode } = useThemeMode();
  return (
    <ToggleButtonGroup
      aria-label={DARK_LABEL}
      size="sm"
      selectionMode="single"
      disallowEmptySelection
      selectedKeys={[mode]}
      onSelectionChange={(keys) => {
        const next = asMode([...keys][0]);
        if (next) setMode(next);
      }}
    >
      <ToggleButton id="light" aria-label={LIGHT_LABEL} isIconOnly>
        <SunIcon size={14} />
      </ToggleButton>
      <ToggleButton id="dark" aria-label={DARK_LABEL} isIconOnly>
        <MoonIcon size={14} />
      </ToggleButton>
    </ToggleButtonGroup>
  );
}
