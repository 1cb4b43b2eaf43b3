// The fake vendor service as a program (kavrin-fake-vendor) for the journeys
// that run the real program of a test build in a network namespace of their
// own, and the environment that keeps the program's requests off any proxy.

import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

// The fake must say it listens within this time (ms).
const READY_LIMIT_MS = 20_000;

// `args`: more options (--account, --forms-key, --form).
export function startVendor(args = []) {
  const child = spawn(process.env.KAVRIN_FAKE_VENDOR,
    ['--ca-dir', process.env.KAVRIN_TEST_VENDOR_DIR, '--port', process.env.KAVRIN_TEST_VENDOR_PORT, ...args],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the fake vendor did not start')), READY_LIMIT_MS);
    createInterface({ input: child.stdout }).once('line', () => {
      clearTimeout(timer);
      resolve();
    });
    child.once('exit', () => reject(new Error('the fake vendor ended')));
  });
  return { ready, stop: () => { child.stdin.end(); return exited; } };
}

// No proxy variable, and the key folder inside the test's home.
export const PROGRAM_ENV = {
  ...Object.fromEntries(['ALL_PROXY', 'all_proxy', 'HTTPS_PROXY', 'https_proxy', 'HTTP_PROXY', 'http_proxy']
    .map((name) => [name, ''])),
  XDG_STATE_HOME: '',
};
