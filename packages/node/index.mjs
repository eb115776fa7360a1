// import { register } from 'hotkey-reporter': the CommonJS module itself, so
// require and import share one set of helpers.
import hotkeyReporter from './index.js';

export const {
    register, unregister, unregisterAll, configureShortcuts, parse, keyCode, isRegistered, HotkeyError,
} = hotkeyReporter;
export default hotkeyReporter;
