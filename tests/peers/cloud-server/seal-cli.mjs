// Seals one session for a desktop key, as the sign-in page would, and prints
// the payload: node seal-cli.mjs <desktop key> <state> <session JSON> [variant]
import { seal } from './seal.mjs';

const [desktopKey, state, sessionText, variant = ''] = process.argv.slice(2);
process.stdout.write(await seal({ sessionText, desktopKey, state, variant }));
