// A part of the screen drawn again only when one of its props changed, by
// identity: a keystroke in the key editor must not redraw the results of
// thousands of sheets that it did not change.

import { Component, h } from './vendor/preact.js';

export function propsChanged(before, after) {
  const names = Object.keys(after);
  if (names.length !== Object.keys(before).length) return true;
  return names.some((name) => before[name] !== after[name]);
}

export function redrawnOnChange(Inner) {
  class RedrawnOnChange extends Component {
    shouldComponentUpdate(next) {
      return propsChanged(this.props, next);
    }

    render(props) {
      return h(Inner, props);
    }
  }
  RedrawnOnChange.displayName = `RedrawnOnChange(${Inner.name})`;
  return RedrawnOnChange;
}
