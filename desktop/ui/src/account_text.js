// The account chip's and the sign-in dialog's texts, free of the page.

// How long ago a Unix time (seconds) was, in words; "hiç" for none.
export function timeAgoText(t, nowSeconds = Date.now() / 1000) {
  if (t === null || t === undefined || t === 0) return 'hiç';
  const d = Math.max(0, Math.floor(nowSeconds - t));
  if (d < 60) return 'az önce';
  if (d < 3600) return `${Math.floor(d / 60)} dk önce`;
  if (d < 86400) return `${Math.floor(d / 3600)} sa önce`;
  return `${Math.floor(d / 86400)} gün önce`;
}

export function chipLabel(status) {
  if (status.mode === 'guest') return 'Misafir';
  return status.name || status.email || '';
}

export function chipTooltip(status, nowSeconds = Date.now() / 1000) {
  return [
    status.online ? 'Sunucuya bağlı' : 'Çevrimdışı — program internetsiz çalışmaya devam eder',
    `Son eşitleme: ${timeAgoText(status.last_sync, nowSeconds)}`,
    'Tıklayarak şimdi eşitleyin',
  ].join('\n');
}

// The connection test is offered for a connection error, once per dialog.
export function offersConnectionTest(error, report) {
  return Boolean(error) && String(error).includes('bağlanılamadı') && !report;
}

export function welcomeText(status) {
  return status.name ? `Hoş geldiniz, ${status.name}.` : 'Hoş geldiniz.';
}

// The shape of an e-mail address that the web's own form check accepts:
// a local part, "@", and host labels of letters, digits and inner hyphens.
const EMAIL_SHAPE = /^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$/;

// The sign-in form's own check, in Turkish whatever the browser's language:
// {field, text} of the first problem, or null when the form may be sent.
export function loginFormProblem(email, password) {
  const address = email.trim();
  if (address === '') return { field: 'email', text: 'E-posta adresinizi yazın.' };
  if (!EMAIL_SHAPE.test(address)) return { field: 'email', text: 'E-posta adresi geçerli değil; ör. ad@okul.k12.tr biçiminde yazın.' };
  if (password === '') return { field: 'password', text: 'Şifrenizi yazın.' };
  return null;
}
