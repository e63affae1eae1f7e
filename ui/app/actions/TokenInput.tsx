import { Dropdown, Input } from '@heroui/react';
import { memo, useId, useRef } from 'react';
import { Button } from '../../kit/controls/Button';
import { useTranslate } from '../../kit/i18n/translate';
import { useStableHandler } from '../../kit/useStableHandler';
import { insertToken, tokenMenu } from './stepSummary';

export interface TokenInputProps {
  value: string;
  onChange: (text: string) => void;
  placeholder?: string;
  id?: string;
}

/** A text field with a menu that puts a token where the caret is. */
export function TokenInput({ value, onChange, placeholder, id }: TokenInputProps) {
  const t = useTranslate();
  const input = useRef<HTMLInputElement>(null);

  const choose = useStableHandler((token: string) => {
    const field = input.current;
    const start = field?.selectionStart ?? value.length;
    const end = field?.selectionEnd ?? start;
    const next = insertToken(value, start, end, token);
    onChange(next.text);
    requestAnimationFrame(() => {
      const target = input.current;
      if (!target) return;
      target.focus();
      target.setSelectionRange(next.caret, next.caret);
    });
  });

  return (
    <div className="flex items-center gap-2">
      <Input
        ref={input}
        id={id}
        className="min-w-0 flex-1 font-mono text-sm"
        value={value}
        placeholder={placeholder ?? t('editors.format-input-placeholder')}
        aria-label={t('editors.format-input-placeholder')}
        onChange={(event) => onChange(event.target.value)}
      />
      <TokenMenu onChoose={choose} />
    </div>
  );
}

/** The "%…%" button and its menu of tokens; a key typed into the field leaves it alone. */
const TokenMenu = memo(function TokenMenu({ onChoose }: { onChoose: (token: string) => void }) {
  const t = useTranslate();
  const headingId = useId();
  return (
    <Dropdown>
      <Button variant="outline" aria-label={t('editors.format-insert-tip')} className="font-mono">
        %…%
      </Button>
      <Dropdown.Popover placement="bottom end" className="max-w-[360px]">
        <div className="px-3 pt-2.5 pb-1">
          <div id={headingId} className="text-xs font-semibold">
            {t('editors.format-tokens-title')}
          </div>
          <div className="text-[11px] text-ink-muted">
            {t('editors.format-tokens-hint-prefix')}
            <code className="font-mono">%subtitle%</code>
            {t('editors.format-tokens-hint-suffix')}
          </div>
        </div>
        <Dropdown.Menu aria-labelledby={headingId} onAction={(key) => onChoose(String(key))}>
          {tokenMenu.map(({ token, description }) => (
            <Dropdown.Item key={token} id={token} textValue={token}>
              <span className="flex min-w-0 flex-col">
                <code className="font-mono text-xs">{token}</code>
                <span className="text-[11px] text-ink-muted">{t(description)}</span>
              </span>
            </Dropdown.Item>
          ))}
        </Dropdown.Menu>
      </Dropdown.Popover>
    </Dropdown>
  );
});
