/// <reference types="node" />
import { EventEmitter } from 'events';

/** A virtual-key code 1-254, or a name such as 'F9', 'Ctrl+F9', 'CmdOrCtrl+Space'. */
export type HotkeyKey = number | string;

export type HotkeyErrorCode =
    | 'TAKEN'
    | 'SETUP_FAILED'
    | 'TIMEOUT'
    | 'SPAWN_FAILED'
    | 'BAD_KEY'
    | 'UNSUPPORTED_PLATFORM';

export interface RegisterOptions {
    /** How long to wait for the helper's answer, in ms. Default 5000. */
    timeoutMs?: number;
    /** The helper to start. Default: the bundled exe (app.asar.unpacked in a packaged Electron app),
     * or the environment variable HOTKEY_REPORTER_BINARY when set. */
    binaryPath?: string;
}

export declare class HotkeyError extends Error {
    readonly name: 'HotkeyError';
    readonly code: HotkeyErrorCode;
    /** SETUP_FAILED: the helper's exit status, null when it was ended by a signal. */
    readonly exitCode?: number | null;
    /** SPAWN_FAILED: the exe that could not be started. */
    readonly path?: string;
    /** SPAWN_FAILED: the system's error. */
    readonly cause?: unknown;
}

/** One registered hotkey; its helper runs until unregister() or until it is ended. */
export interface Hotkey extends EventEmitter {
    /** Normalised, e.g. 'Ctrl+A'; 'Ctrl+0x5B' for a code without a name. */
    readonly key: string;
    /** The virtual-key code, e.g. 65. */
    readonly vk: number;
    /** The helper's process id. */
    readonly pid: number;
    /** True until the helper has ended. */
    readonly active: boolean;
    /** Ends the helper; resolves once it has exited. Calling it again is harmless. */
    unregister(): Promise<void>;

    on(event: 'press', listener: () => void): this;
    on(event: 'exit', listener: (code: number | null, signal: NodeJS.Signals | null) => void): this;
    on(event: string | symbol, listener: (...args: any[]) => void): this;
    once(event: 'press', listener: () => void): this;
    once(event: 'exit', listener: (code: number | null, signal: NodeJS.Signals | null) => void): this;
    once(event: string | symbol, listener: (...args: any[]) => void): this;
    off(event: 'press', listener: () => void): this;
    off(event: 'exit', listener: (code: number | null, signal: NodeJS.Signals | null) => void): this;
    off(event: string | symbol, listener: (...args: any[]) => void): this;
}

/** Registers Ctrl+key system-wide; resolves once the key is this app's. Rejects with HotkeyError. */
export declare function register(key: HotkeyKey, onPress?: (() => void) | null, options?: RegisterOptions): Promise<Hotkey>;

/** Ends every helper this process started; resolves once all have exited. */
export declare function unregisterAll(): Promise<void>;

/** The virtual-key code of key, by register()'s rules. Throws HotkeyError 'BAD_KEY'. */
export declare function keyCode(key: HotkeyKey): number;
