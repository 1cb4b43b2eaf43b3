// The page's entry: the link opener, then the root view.
import { render } from './vendor/preact.js';
import { App } from './app.js';
import { html } from './html.js';
import { opener } from './host.js';
import { installLinkOpener } from './link_opener.js';

installLinkOpener(window, (address) => opener.openUrl(address).catch(() => {}));
render(html`<${App} />`, document.getElementById('root'));
