// The package's types as an ES module TypeScript app sees them (import).
import { register, unregister, unregisterAll, HotkeyError } from 'hotkey-reporter';
import hotkeyReporter from 'hotkey-reporter';

try {
    const hotkey = await register('CmdOrCtrl+Space');
    hotkey.on('exit', (code, signal) => console.log(code ?? signal));
    const stopped: Promise<void> = hotkey.unregister();
    await stopped;
    const none: boolean = await unregister('CmdOrCtrl+Space');
    console.log(none);
} catch (err) {
    if (err instanceof HotkeyError && err.code === 'TAKEN') console.log(err.message);
}
await unregisterAll();
const vk: number = hotkeyReporter.keyCode(65);
console.log(vk);
