import { ToggleButton, ToggleButtonGroup } from '@heroui/react';
import type { Key } from 'react';
import { MoonIcon, SunIcon } from '../icons';
import { useThemeMode, type ThemeMode } from './themeMode';

function asMode(key: Key | undefined): ThemeMode | undefined {
  return key === 'light' || key === 'dark' ? key : undefined;
}

export function ThemeToggle() {
  const { mode, setMode } = useThemeMode();
  return (
    <ToggleButtonGroup
      aria-label="Tối"
      size="sm"
      selectionMode="single"
      disallowEmptySelection
      selectedKeys={[mode]}
      onSelectionChange={(keys) => {
        const next = asMode([...keys][0]);
        if (next) setMode(next);
      }}
    >
      <ToggleButton id="light" aria-label="Sáng" isIconOnly>
        <SunIcon size={14} />
      </ToggleButton>
      <ToggleButton id="dark" aria-label="Tối" isIconOnly>
        <MoonIcon size={14} />
      </ToggleButton>
    </ToggleButtonGroup>
  );
}
