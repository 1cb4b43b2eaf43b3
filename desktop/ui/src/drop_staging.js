// Files dropped on the page in a browser arrive as contents without their
// paths. They are copied, in pieces, into the program's staging folder for
// dropped files; the import then reads them from there.

import { call } from './host.js';
import { COMMAND } from './program_names.js';

// Bytes per call; the program keeps whole calls in memory.
const PIECE_BYTES = 4 << 20;

function base64Of(blob) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const text = String(reader.result);
      resolve(text.slice(text.indexOf(',') + 1));
    };
    reader.onerror = () => reject(String(reader.error));
    reader.readAsDataURL(blob);
  });
}

// The staged paths of `files`, in order; rejects with the program's text.
export async function stageFiles(files) {
  let batch = null;
  const paths = [];
  for (const file of files) {
    let path = null;
    let offset = 0;
    do {
      const piece = file.slice(offset, offset + PIECE_BYTES);
      const reply = await call(COMMAND.dropStage, { batch, name: file.name, offset, data: await base64Of(piece) });
      batch = reply.batch;
      path = reply.path;
      offset += piece.size;
    } while (offset < file.size);
    paths.push(path);
  }
  return paths;
}
