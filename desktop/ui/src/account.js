// The right end of the top bar: the account chip, the sign-in or sign-out
// button, and the sign-in dialog with its connection test. The main screen
// keeps the latest account status (`useAccountStatus`) and owns the message
// bar; everything else of the account lives here.

import { useEffect, useRef, useState } from './vendor/hooks.js';
import { call, listen } from './host.js';
import { html } from './html.js';
import { chipLabel, chipTooltip, loginFormProblem, offersConnectionTest, welcomeText } from './account_text.js';
import { Modal } from './modal.js';
import { COMMAND, EVENT } from './program_names.js';

// The latest account status: asked at start-up and after every session, and
// replaced by every "account-status" event; null until the first arrives.
export function useAccountStatus() {
  const [status, setStatus] = useState(null);
  useEffect(() => {
    const ask = () => call(COMMAND.accountStatus).then(setStatus, () => {});
    ask();
    const stopEvents = listen(EVENT.accountStatus, setStatus);
    const stopSessions = listen(EVENT.scanFinished, ask);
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
  const [problem, setProblem] = useState(null);
  const emailField = useRef(null);
  const passwordField = useRef(null);

  const submit = (event) => {
    event.preventDefault();
    const found = loginFormProblem(email, password);
    setProblem(found);
    if (found) {
      (found.field === 'email' ? emailField : passwordField).current?.focus();
      return;
    }
    setSubmitting(true);
    setError(null);
    call(COMMAND.login, { email, password }).then(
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
    call(COMMAND.connectionTest).then(
      (text) => {
        setReport(String(text));
        setTesting(false);
      },
      () => setTesting(false),
    );
  };

  return html`
    <${Modal} label="Hesabınızla giriş yapın" className="login-dialog" onClose=${onClose} onSubmit=${submit}>
        <h2>Hesabınızla giriş yapın</h2>
        <p class="muted">Hesabınız yoksa programı aldığınız bayiden isteyebilirsiniz. Giriş için internet gerekir; sonrasında program internetsiz de çalışır.</p>
        <label class="field">E-posta
          <input ref=${emailField} type="email" required autofocus autocomplete="username" value=${email}
                 aria-invalid=${problem?.field === 'email'} aria-describedby=${problem?.field === 'email' ? 'login-problem' : undefined}
                 onInput=${(e) => setEmail(e.currentTarget.value)} />
        </label>
        <label class="field">Şifre
          <input ref=${passwordField} type="password" required autocomplete="current-password" value=${password}
                 aria-invalid=${problem?.field === 'password'} aria-describedby=${problem?.field === 'password' ? 'login-problem' : undefined}
                 onInput=${(e) => setPassword(e.currentTarget.value)} />
        </label>
        ${problem && html`<div id="login-problem" class="msg error login-problem" role="alert">${problem.text}</div>`}
        ${error && html`<div class="msg error login-error" role="alert">${error}</div>`}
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
    </${Modal}>`;
}

// The chip and the button beside it. `onMessage(text, kind)` shows a text in
// the main screen's message bar ("info" or "error").
export function AccountArea({ status, setStatus, scanning = false, onMessage }) {
  const [signingIn, setSigningIn] = useState(false);
  const sync = () => call(COMMAND.syncNow).catch(() => {});
  const signOut = () =>
    call(COMMAND.logout).then(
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
