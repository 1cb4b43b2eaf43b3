// The right end of the top bar: the account chip, the sign-in or sign-out
// button, and the sign-in dialog with its connection test. The main screen
// keeps the latest account status (`useAccountStatus`) and owns the message
// bar; everything else of the account lives here.

import { useEffect, useRef, useState } from './vendor/hooks.js';
import { call, listen } from './host.js';
import { html } from './html.js';
import { chipLabel, chipTooltip, offersConnectionTest, welcomeText } from './account_text.js';

// The latest account status: asked at start-up and after every session, and
// replaced by every "account-status" event; null until the first arrives.
export function useAccountStatus() {
  const [status, setStatus] = useState(null);
  useEffect(() => {
    const ask = () => call('account_status').then(setStatus, () => {});
    ask();
    const stopEvents = listen('account-status', setStatus);
    const stopSessions = listen('scan-finished', ask);
    return () => {
      stopEvents();
      stopSessions();
    };
  }, []);
  return [status, setStatus];
}

export function AccountChip({ status, onSync }) {
  return html`
    <button type="button" class="account-chip" title=${chipTooltip(status)} onClick=${onSync}>
      <span class=${`account-dot ${status.online ? 'online' : 'offline'}`} aria-hidden="true"></span>
      <span class="account-label">${chipLabel(status)}</span>
    </button>`;
}

function copyText(text) {
  // The clipboard may refuse (no permission, no focus): nothing is said then.
  navigator.clipboard?.writeText(text).catch(() => {});
}

export function LoginDialog({ onClose, onDone }) {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState(null);
  const [report, setReport] = useState(null);
  const [testing, setTesting] = useState(false);
  const emailField = useRef(null);
  useEffect(() => emailField.current?.focus(), []);

  const submit = (event) => {
    event.preventDefault();
    setSubmitting(true);
    setError(null);
    call('login', { email, password }).then(
      (status) => {
        setSubmitting(false);
        onDone(status);
      },
      (failure) => {
        setSubmitting(false);
        setError(String(failure));
      },
    );
  };

  const runTest = () => {
    setTesting(true);
    call('connection_test').then(
      (text) => {
        setReport(String(text));
        setTesting(false);
      },
      () => setTesting(false),
    );
  };

  return html`
    <div class="dialog-layer" onClick=${(e) => e.target === e.currentTarget && onClose()}>
      <form class="dialog-card login-dialog" role="dialog" aria-label="Hesabınızla giriş yapın" onSubmit=${submit}>
        <h2>Hesabınızla giriş yapın</h2>
        <p class="muted">Hesabınız yoksa programı aldığınız bayiden isteyebilirsiniz. Giriş için internet gerekir; sonrasında program internetsiz de çalışır.</p>
        <label class="field">E-posta
          <input ref=${emailField} type="email" required autocomplete="username" value=${email}
                 onInput=${(e) => setEmail(e.currentTarget.value)} />
        </label>
        <label class="field">Şifre
          <input type="password" required autocomplete="current-password" value=${password}
                 onInput=${(e) => setPassword(e.currentTarget.value)} />
        </label>
        ${error && html`<div class="msg error login-error">${error}</div>`}
        ${offersConnectionTest(error, report) && html`
          <p class="muted">Ağınızda bir güvenlik filtresi ya da vekil sunucu olabilir.${' '}
            <button type="button" class="btn link" disabled=${testing} onClick=${runTest}>
              ${testing ? 'Test ediliyor…' : 'Bağlantı testi yap'}
            </button>
          </p>`}
        ${report && html`
          <pre class="connection-report">${report}</pre>
          <p><button type="button" class="btn link" onClick=${() => copyText(report)}>Raporu kopyala</button></p>`}
        <div class="dialog-buttons">
          <button type="button" class="btn ghost" onClick=${onClose}>Vazgeç</button>
          <button type="submit" class="btn primary" disabled=${submitting}>
            ${submitting ? 'Giriş yapılıyor…' : 'Giriş yap'}
          </button>
        </div>
      </form>
    </div>`;
}

// The chip and the button beside it. `onMessage(text, kind)` shows a text in
// the main screen's message bar ("info" or "error").
export function AccountArea({ status, setStatus, scanning = false, onMessage }) {
  const [signingIn, setSigningIn] = useState(false);
  const sync = () => call('sync_now').catch(() => {});
  const signOut = () =>
    call('logout').then(
      (next) => {
        setStatus(next);
        onMessage('Hesaptan çıkış yapıldı.', 'info');
      },
      (failure) => onMessage(String(failure), 'error'),
    );
  const done = (next) => {
    setStatus(next);
    setSigningIn(false);
    onMessage(welcomeText(next), 'info');
  };
  return html`
    <div class="account-area">
      ${status && html`<${AccountChip} status=${status} onSync=${sync} />`}
      ${status?.mode === 'account'
        ? html`<button type="button" class="btn" disabled=${scanning} onClick=${signOut}>Çıkış yap</button>`
        : html`<button type="button" class="btn primary" onClick=${() => setSigningIn(true)}>Giriş yap</button>`}
      ${signingIn && html`<${LoginDialog} onClose=${() => setSigningIn(false)} onDone=${done} />`}
    </div>`;
}
