// The package's types as a CommonJS TypeScript app sees them (require).
// Each @ts-expect-error must be an error, or tsc fails: the types are not too loose.
import { register, unregister, unregisterAll, configureShortcuts, parse, keyCode, isRegistered, HotkeyError } from 'hotkey-reporter';
import type { ConfigureOptions, Hotkey, HotkeyErrorCode, ParsedKey, RegisterOptions } from 'hotkey-reporter';

const options: RegisterOptions = { timeoutMs: 2000, binaryPath: 'C:\\app\\main2.exe', repeat: false, description: 'Push to talk' };

async function main(): Promise<void> {
    const vk: number = keyCode('Ctrl+F9');
    const parsed: ParsedKey = parse('CmdOrCtrl+Shift+K');
    const modifiers: number = parsed.modifiers;
    try {
        const hotkey: Hotkey = await register(parsed.key, () => console.log(vk, modifiers), options);
        const held: boolean = isRegistered(hotkey.key);
        hotkey.on('press', () => console.log(hotkey.key, hotkey.vk, hotkey.modifiers, hotkey.pid, hotkey.active, held));
        hotkey.on('release', () => console.log(hotkey.key, 'up'));
        // What the desktop bound, as it names it, and a hotkey that stops firing and fires again.
        const trigger: string | null = hotkey.trigger;
        hotkey.on('change', (next: string) => console.log(trigger, next.length));
        hotkey.on('lost', (why: HotkeyError) => console.log(why.code === 'SESSION_CLOSED', hotkey.lost?.message));
        hotkey.once('regained', () => console.log(hotkey.lost === null));
        // A "Change shortcut…" button: the desktop's settings, or the app's own picker.
        const configure: ConfigureOptions = { timeoutMs: 2000, binaryPath: options.binaryPath };
        const shown: void = await configureShortcuts(configure).catch((why: HotkeyError) => {
            if (why.code !== 'NOT_CONFIGURABLE') throw why;
        });
        console.log(shown);
        // @ts-expect-error configureShortcuts takes no key
        await configureShortcuts('Ctrl+K');
        // @ts-expect-error the trigger is the desktop's, read-only
        hotkey.trigger = 'Ctrl+B';
        hotkey.once('exit', (code: number | null, signal: NodeJS.Signals | null) => console.log(code, signal));
        const wasRegistered: boolean = await unregister('CmdOrCtrl+Shift+K');
        console.log(wasRegistered);
        await hotkey.unregister();
        // @ts-expect-error the key of a Hotkey is read-only
        hotkey.key = 'Ctrl+B';
    } catch (err) {
        if (!(err instanceof HotkeyError)) throw err;
        const code: HotkeyErrorCode = err.code;
        if (code === 'SETUP_FAILED') console.log(err.exitCode);
        if (code === 'SPAWN_FAILED') console.log(err.path?.length, err.cause);
        if (code === 'BAD_KEY') console.log(err.hint?.split('\n').length);
        if (code === 'NO_KEY' || code === 'NO_DISPLAY') console.log(err.message);
        if (code === 'DECLINED' || code === 'NO_APP_ID' || code === 'PORTAL_FAILED' || code === 'NO_PORTAL') console.log(err.message);
        // @ts-expect-error the hint of a HotkeyError is read-only
        err.hint = 'how to write a key';
        // @ts-expect-error no such code
        if (code === 'REFUSED') console.log(err.message);
    }
    await unregisterAll();
}

// @ts-expect-error onPress is a function
register('A', 'not a function');
// @ts-expect-error no such option
register('A', null, { timeout: 10 });
// @ts-expect-error a key is a number or a string
keyCode({ key: 'A' });
// @ts-expect-error repeat is true or false
register('A', null, { repeat: 'no' });
// @ts-expect-error a description is a string
register('A', null, { description: 5 });
// @ts-expect-error parse gives the code as vk
parse('A').code;
// @ts-expect-error unregister() takes a key, as register() does
unregister({ key: 'A' });

main();
