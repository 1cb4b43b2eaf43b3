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
