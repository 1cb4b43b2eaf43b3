// Markup in tagged templates, rendered by Preact; texts placed in it are
// always text, never markup.
import { h } from './vendor/preact.js';
import htm from './vendor/htm.js';

export const html = htm.bind(h);
