// The texts and rules of the form request dialog that need no screen.

// Status of a sent request → its badge text and look.
export const REQUEST_STATUS_LABELS = {
  new: { text: 'Gönderildi', badge: 'note' },
  in_progress: { text: 'Hazırlanıyor', badge: 'warn' },
  done: { text: 'Eklendi', badge: 'ok' },
  rejected: { text: 'Eklenemedi', badge: 'err' },
};

// A status outside the table shows an empty badge of neutral look.
export function requestStatusLabel(status) {
  return Object.hasOwn(REQUEST_STATUS_LABELS, status) ? REQUEST_STATUS_LABELS[status] : { text: '', badge: 'note' };
}

// Longest texts the fields take (characters).
export const REQUEST_LIMITS = { name: 200, publisher: 120, contact: 200, notes: 2000 };
export const MIN_NAME_LENGTH = 2;

// "Gönder" needs an image, a form name of at least two characters once
// trimmed, and no action running.
export function canSendRequest({ image, name, running }) {
  return Boolean(image) && !running && name.trim().length >= MIN_NAME_LENGTH;
}

export function sentText(reply) {
  return `"${reply?.name ?? ''}" gönderildi. Şablonu hazırlanınca program kendiliğinden günceller; durumu aşağıdan izleyebilirsiniz.`;
}

export function scanHint(scanner) {
  return scanner ? `${scanner.name} ile tek sayfa tarar` : 'Önce bir yazıcı seçin';
}
