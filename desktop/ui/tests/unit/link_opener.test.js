import assert from 'node:assert/strict';
import { test } from 'node:test';
import { externalAddress } from '../../src/link_opener.js';

const BASE = 'http://127.0.0.1:4000/';
const link = (href, target = '') => ({ nodeName: 'A', href, target });
const span = { nodeName: 'SPAN' };
const click = (path, extra = {}) => ({
  defaultPrevented: false, button: 0, metaKey: false, altKey: false, ctrlKey: false, shiftKey: false, path, ...extra,
});

test('which clicks leave the page for the default handler', () => {
  const cases = [
    ['target _blank, https', click([link('https://kavrin.invalid/a', '_blank')]), 'https://kavrin.invalid/a'],
    ['target _blank, http', click([link('http://kavrin.invalid/', '_blank')]), 'http://kavrin.invalid/'],
    ['target _blank, mailto', click([link('mailto:destek@kavrin.invalid', '_blank')]), 'mailto:destek@kavrin.invalid'],
    ['ctrl on a plain link, tel', click([link('tel:+902120000000')], { ctrlKey: true }), 'tel:+902120000000'],
    ['shift on a plain link', click([link('https://kavrin.invalid/')], { shiftKey: true }), 'https://kavrin.invalid/'],
    ['inside the link, on a span', click([span, link('https://kavrin.invalid/', '_blank')]), 'https://kavrin.invalid/'],
    ['the innermost link counts', click([link('ftp://x/', '_blank'), link('https://kavrin.invalid/', '_blank')]), null],
    ['already cancelled', click([link('https://kavrin.invalid/', '_blank')], { defaultPrevented: true }), null],
    ['middle button', click([link('https://kavrin.invalid/', '_blank')], { button: 1 }), null],
    ['alt held', click([link('https://kavrin.invalid/', '_blank')], { altKey: true }), null],
    ['meta held', click([link('https://kavrin.invalid/', '_blank')], { metaKey: true }), null],
    ['other target without ctrl or shift', click([link('https://kavrin.invalid/', 'other')]), null],
    ['no target without ctrl or shift', click([link('https://kavrin.invalid/')]), null],
    ['ctrl on ftp', click([link('ftp://kavrin.invalid/')], { ctrlKey: true }), null],
    ['ctrl on javascript:', click([link('javascript:alert(1)')], { ctrlKey: true }), null],
    ['ctrl on file:', click([link('file:///etc/passwd')], { ctrlKey: true }), null],
    ['link without address', click([link('', '_blank')]), null],
    ['no link in the path', click([span]), null],
  ];
  for (const [name, event, want] of cases) assert.equal(externalAddress(event, BASE), want, name);
});

test('an address given only as an attribute is resolved against the page', () => {
  const svgLink = { nodeName: 'a', target: '_blank', getAttribute: (name) => (name === 'href' ? '/yardim' : null) };
  assert.equal(externalAddress(click([svgLink]), BASE), 'http://127.0.0.1:4000/yardim');
});
