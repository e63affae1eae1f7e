import { ToggleButton, ToggleButtonGroup, Tooltip } from '@heroui/react';
import { isLocale, localeStore, useLocale, type Locale } from './localeStore';
import { useTranslate } from './translate';

const CHOICES: readonly { locale: Locale; text: string }[] = [
  { locale: 'vi', text: 'VI' },
  { locale: 'en', text: 'EN' },
];

export function LanguageToggle() {
  const locale = useLocale();
  const t = useTranslate();
  const tip = t('lang.switch-tip');
  return (
    <Tooltip>
      {/* The wrapper only carries the tooltip; the buttons inside stay the controls. */}
      <Tooltip.Trigger role="presentation" tabIndex={-1} className="outline-none">
        <ToggleButtonGroup
          aria-label={tip}
          size="sm"
          selectionMode="single"
          disallowEmptySelection
          selectedKeys={[locale]}
          onSelectionChange={(keys) => {
            const next = [...keys][0];
            if (isLocale(next)) localeStore.getState().setLocale(next);
          }}
        >
          {CHOICES.map((choice) => (
            <ToggleButton key={choice.locale} id={choice.locale} className="min-w-9 text-xs font-semibold tracking-wide">
              {choice.text}
            </ToggleButton>
          ))}
        </ToggleButtonGroup>
      </Tooltip.Trigger>
      <Tooltip.Content className="break-normal whitespace-nowrap">{tip}</Tooltip.Content>
    </Tooltip>
  );
}
