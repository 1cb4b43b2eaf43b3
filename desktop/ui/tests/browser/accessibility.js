// What the journeys check of every screen and dialog besides its content:
// the accessibility rules of axe-core, in both colour schemes, and how a
// dialog treats the keyboard.
import assert from 'node:assert/strict';
import AxeBuilder from '@axe-core/playwright';

// Violations of these impacts stop a user; lesser ones are advice.
const BLOCKING = new Set(['serious', 'critical']);
export const SCHEMES = ['light', 'dark'];
const TAB_ROUNDS = 8;

function describe(violations) {
  return violations.map((v) => `${v.id} (${v.impact}): ${v.help}\n${v.nodes.slice(0, 4).map((n) => `  ${n.target.join(' ')} — ${n.failureSummary?.split('\n').slice(1, 2).join('')}`).join('\n')}`).join('\n');
}

// Runs axe on what the page shows now (within `scope`, a selector, when given)
// in the light and the dark scheme; fails on a serious or critical violation.
export async function assertAccessible(page, what, scope) {
  for (const scheme of SCHEMES) {
    await page.emulateMedia({ colorScheme: scheme });
    let builder = new AxeBuilder({ page });
    if (scope) builder = builder.include(scope);
    const { violations } = await builder.analyze();
    const blocking = violations.filter((v) => BLOCKING.has(v.impact));
    assert.equal(blocking.length, 0, `${what}, ${scheme}:\n${describe(blocking)}`);
  }
  await page.emulateMedia({ colorScheme: 'light' });
}

// The element that has the focus: its text or accessible name, and whether it lies in `selector`.
export function focusIn(page, selector) {
  return page.evaluate((s) => Boolean(document.activeElement?.closest(s)), selector);
}

// A dialog as a keyboard user meets it: it is a modal dialog to assistive
// technology, has the focus, keeps it through a round of Tab presses, and
// (unless `dismissible` is false) closes with Escape and gives the focus back
// to `opener` (a locator), when given.
export async function assertModalKeyboard(page, dialog, { dismissible = true, opener } = {}) {
  await dialog.waitFor();
  assert.equal(await dialog.getAttribute('aria-modal'), 'true');
  const inside = () => dialog.evaluate((node) => node.contains(document.activeElement));
  await page.waitForFunction((node) => node.contains(document.activeElement), await dialog.elementHandle());
  // Each round moves the focus one control on (Tab, Shift+Tab, Tab): a small
  // dialog is passed all the way round its end; a large one only for the
  // first few controls. Every step must stay inside.
  const stops = await dialog.evaluate((node) => node.querySelectorAll('button, input, select, textarea, summary, a[href]').length);
  for (let i = 0; i < Math.min(stops + 2, TAB_ROUNDS); i += 1) {
    await page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
    await page.keyboard.press('Tab');
    assert.ok(await inside(), 'Tab keeps the focus in the dialog');
  }
  await page.keyboard.press('Escape');
  if (!dismissible) {
    assert.ok(await dialog.isVisible(), 'Escape does not close this dialog');
    return;
  }
  await dialog.waitFor({ state: 'detached' });
  if (opener) await page.waitForFunction((node) => document.activeElement === node, await opener.elementHandle());
}
