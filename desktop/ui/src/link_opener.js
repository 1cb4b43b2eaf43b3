// Links that leave the page open in the system's default handler, not in the
// window: a primary click that no handler has cancelled, without Meta or
// Alt, on a link (the innermost one) with an address, whose target is
// "_blank" or with Ctrl or Shift held, and only for http, https, mailto and
// tel addresses. Every other click keeps the web view's own behaviour.

export const EXTERNAL_SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];

function linkAddress(element, baseURI) {
  if (typeof element.href === 'string') return element.href;
  const attribute = element.getAttribute?.('href');
  if (!attribute) return '';
  try {
    return new URL(attribute, baseURI).href;
  } catch {
    return '';
  }
}

// `click`: {defaultPrevented, button, metaKey, altKey, ctrlKey, shiftKey, path}
// with `path` the elements from the innermost outwards. The address to open, or null.
export function externalAddress(click, baseURI) {
  if (click.defaultPrevented || click.button !== 0 || click.metaKey || click.altKey) return null;
  const link = (click.path || []).find((node) => typeof node?.nodeName === 'string' && node.nodeName.toUpperCase() === 'A');
  if (!link) return null;
  const address = linkAddress(link, baseURI);
  if (!address) return null;
  const target = typeof link.target === 'string' ? link.target : link.getAttribute?.('target');
  if (target !== '_blank' && !click.ctrlKey && !click.shiftKey) return null;
  let url;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  return EXTERNAL_SCHEMES.includes(url.protocol) ? url.href : null;
}

export function installLinkOpener(target, open) {
  target.addEventListener('click', (event) => {
    const address = externalAddress(
      {
        defaultPrevented: event.defaultPrevented,
        button: event.button,
        metaKey: event.metaKey,
        altKey: event.altKey,
        ctrlKey: event.ctrlKey,
        shiftKey: event.shiftKey,
        path: event.composedPath(),
      },
      document.baseURI,
    );
    if (address === null) return;
    event.preventDefault();
    open(address);
  });
}
