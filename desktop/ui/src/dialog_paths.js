// Path and filter helpers of the page's own file dialog (POSIX paths).

// True when `name` ends in one of `extensions` (without case; "*" takes any).
export function matchesExtensions(name, extensions) {
  if (!extensions || extensions.length === 0) return true;
  const lower = name.toLowerCase();
  return extensions.some((extension) => extension === '*' || lower.endsWith(`.${extension.toLowerCase()}`));
}

export function joinPath(folder, name) {
  if (name.startsWith('/')) return name;
  return folder.endsWith('/') ? folder + name : `${folder}/${name}`;
}

export function baseName(path) {
  const trimmed = path.replace(/\/+$/, '');
  return trimmed.slice(trimmed.lastIndexOf('/') + 1);
}

export function folderOf(path) {
  if (!path.includes('/')) return null;
  const trimmed = path.replace(/\/+$/, '');
  const at = trimmed.lastIndexOf('/');
  return at <= 0 ? '/' : trimmed.slice(0, at);
}

// Where a dialog starts: its default path when that names a folder (a folder
// dialog, or a path ending in "/"), else that path's folder; without a whole
// path, the listing's default (the home folder).
export function startFolder(dialog) {
  const path = dialog.defaultPath;
  if (!path || !path.startsWith('/')) return null;
  if (path.endsWith('/')) return path.replace(/\/+$/, '') || '/';
  if (dialog.kind === 'open' && dialog.directory) return path;
  return folderOf(path);
}

// What the dialog says when it lists no entry of folder `listed` (all its
// entries, as the program listed them): a folder holding files where only
// folders are shown has no sub-folders; one whose files the filter hides
// has no file of the kind asked for; only a folder with nothing in it is empty.
export function emptyListingText(listed, { choosingFolder = false } = {}) {
  if (listed.length === 0) return 'Bu klasör boş.';
  if (choosingFolder) return 'Bu klasörde alt klasör yok.';
  return 'Bu klasörde bu türde dosya yok.';
}
