import { Component, type CSSProperties, type ErrorInfo, type ReactNode } from 'react';

interface State {
  error: Error | null;
  componentStack: string | null;
}

function asError(thrown: unknown): Error {
  return thrown instanceof Error ? thrown : new Error(String(thrown));
}

/** Replaces everything below it with the error screen when rendering throws; "Thử lại" renders again. */
export class ErrorBoundary extends Component<{ children?: ReactNode }, State> {
  override state: State = { error: null, componentStack: null };

  static getDerivedStateFromError(thrown: unknown): Partial<State> {
    return { error: asError(thrown), componentStack: null };
  }

  override componentDidCatch(thrown: unknown, info: ErrorInfo) {
    console.error('[korvel] render error:', thrown, info.componentStack);
    this.setState({ componentStack: info.componentStack ?? null });
  }

  override render() {
    const { error, componentStack } = this.state;
    if (!error) return this.props.children;
    return (
      <ErrorScreen error={error} componentStack={componentStack} onRetry={() => this.setState({ error: null, componentStack: null })} />
    );
  }
}

const screen: CSSProperties = {
  position: 'fixed',
  inset: 0,
  zIndex: 99999,
  overflow: 'auto',
  padding: 24,
  background: '#16181c',
  color: '#ff6b6b',
  fontFamily: 'ui-monospace, SFMono-Regular, Menlo, Consolas, "Liberation Mono", monospace',
  fontSize: 12,
  lineHeight: 1.55,
  whiteSpace: 'pre-wrap',
  wordBreak: 'break-word',
  overflowWrap: 'anywhere',
};
const label: CSSProperties = { color: '#9aa0aa', marginTop: 16 };

function ErrorScreen({ error, componentStack, onRetry }: { error: Error; componentStack: string | null; onRetry: () => void }) {
  return (
    <div role="alert" style={screen}>
      <div style={{ fontSize: 15, fontWeight: 700, color: '#fff' }}>⚠️ Lỗi render — chụp màn hình gửi dev</div>
      <div style={{ color: '#ffd479', fontWeight: 600, marginTop: 12 }}>
        {error.name}: {error.message}
      </div>
      <div style={label}>— Error stack —</div>
      <div>{error.stack}</div>
      {componentStack && (
        <>
          <div style={label}>— Component stack —</div>
          <div>{componentStack}</div>
        </>
      )}
      <button
        type="button"
        onClick={onRetry}
        style={{
          marginTop: 18,
          padding: '6px 14px',
          borderRadius: 8,
          border: '1px solid #3a3f48',
          background: '#23262d',
          color: '#fff',
          font: 'inherit',
          cursor: 'pointer',
        }}
      >
        Thử lại
      </button>
    </div>
  );
}
