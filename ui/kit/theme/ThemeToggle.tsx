import { ToggleButton, ToggleButtonGroup } from '@heroui/react';
import type { Key } from 'react';
import { useTranslate } from '../i18n/translate';
import { MoonIcon, SunIcon } from '../icons';
import { useThemeMode, type ThemeMode } from './themeMode';

function asMode(key: Key | undefined): ThemeMode | undefined {
  return key === 'light' || key === 'dark' ? key : undefined;
}

export function ThemeToggle() {
  const { mode, setMode } = useThemeMode();
  const t = useTranslate();
  return (
    <ToggleButtonGroup
      aria-label={t('a11y.theme-group')}
      size="sm"
      selectionMode="single"
      disallowEmptySelection
      selectedKeys={[mode]}
      onSelectionChange={(keys) => {
        const next = asMode([...keys][0]);
        if (next) setMode(next);
      }}
    >
      <ToggleButton id="light" aria-label={t('a11y.theme-light')} isIconOnly>
        <SunIcon size={14} />
      </ToggleButton>
      <ToggleButton id="dark" aria-label={t('a11y.theme-dark')} isIconOnly>
        <MoonIcon size={14} />
      </ToggleButton>
    </ToggleButtonGroup>
  );
}
