// Type definitions for quorvane-native, the Windows native add-on (32-bit x86
// and x64 builds) of the Quorvane exam-delivery application.
//
// Every result is a fresh plain value: booleans, numbers, strings, Buffers,
// arrays, objects and null. Object keys arrive in the order declared here, as
// own data properties (setters on Object.prototype or Array.prototype do not
// run while a result or an event payload is built).
// Operating-system failures come back as values (false, a status number, null,
// an empty array); only a failing Node-API call throws, and init given
// anything but a function (TypeError, code "ERR_QUORVANE_INVALID_ARGUMENT").
// Loading the package's binary in a process that holds another copy of it
// (loaded from another path) throws an Error with code
// "ERR_QUORVANE_SECOND_COPY" naming the copy loaded already; the same copy
// loaded again (a Worker, a cleared require cache) loads as before.
//
// The exports that hold process-wide state (init, cleanup, the lock, blocking,
// watch and sleep pairs, setRendererReference, hookWindowsApiFunctions,
// checkHookIntegrity) throw an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY"
// when called from any thread but the host's main thread (a Worker's, say):
// the environment that runs the host's default event loop.

/// <reference types="node" />

// ---------------------------------------------------------------------------
// Events

/** Key names reported by "ON_KEY_BLOCKED" while `lockShortcutKeys` is on. */
export type BlockedKeyName =
  | 'ALT_TAB_KEY'
  | 'CTRL_ESC_KEY'
  | 'ALT_ESC_KEY'
  | 'PRINT_SCREEN'
  | 'WINDOWS_KEY'
  | 'VK_PACKET';

/**
 * The window that came to the foreground ("FOCUS_WINDOW"). Both texts are
 * "window_no_longer_available" when the window was gone before it could be
 * looked at, and "process_no_longer_available" when its process could not be
 * opened or its image path not read.
 */
export interface FocusWindow {
  /** Executable file name, the text after the last backslash of the path. */
  processName: string;
  /** Full image path of the owning process. */
  executablePath: string;
}

/**
 * The two arguments of one event callback call: the event name and its payload.
 * A callback declared as `(name, payload) => ...` narrows `payload` by `name`.
 */
export type QuorvaneEvent =
  /** A swallowed shortcut key; one event per key-down and per key-up. */
  | [name: 'ON_KEY_BLOCKED', key: BlockedKeyName]
  /** The foreground window changed to a window of another process. */
  | [name: 'FOCUS_WINDOW', window: FocusWindow]
  /** The watch found Grammarly desktop processes it had not seen (one event per pass). */
  | [name: 'NEW_GRAMMARLY_PROCESS', payload: ''];

export type QuorvaneEventName = QuorvaneEvent[0];

/** The one callback registered with `init`; its return value is ignored. */
export type EventCallback = (...event: QuorvaneEvent) => void;

// ---------------------------------------------------------------------------
// Status numbers

/** Outcome of ending processes: 0 ok (also when none ran), 1 the process list
 *  could not be read (neither the process table nor a snapshot), 2 the table
 *  could not be read and the snapshot's first entry failed, 3 a process could
 *  not be ended. */
export type ProcessOpStatus = 0 | 1 | 2 | 3;

/** Starting a process watch: 0 started by this call, 1 the watch thread could
 *  not be started (nothing is watched), 2 it was on already. */
export type WatchStartStatus = 0 | 1 | 2;

/** Starting the foreground watch: 0 on (by this call or an earlier one), 1 refused. */
export type FocusWatchStartStatus = 0 | 1;

// ---------------------------------------------------------------------------
// getSystemInfo

/**
 * One WMI column: strings for texts, dates and 64-bit counts (disk sizes
 * arrive as decimal strings), numbers for 8- to 32-bit integers and reals
 * (an unsigned 32-bit column with its top bit set arrives negative), null for
 * null values and kinds that are not passed on (booleans, arrays, objects).
 */
export type WmiValue = string | number | null;

// A WMI row carries the selected columns that WMI delivered for its object, in
// byte-wise order of the column names; a column the class lacks is left out,
// and a row of a failed or empty query has no columns at all. Hence every
// column is optional.

/** A row of `SELECT Name, Vendor FROM Win32_ComputerSystemProduct`. */
export interface ComputerSystemProductRow {
  Name?: WmiValue;
  Vendor?: WmiValue;
}

/** A row of `SELECT Version, SerialNumber, SMBIOSBIOSVersion FROM Win32_bios`. */
export interface BiosRow {
  SMBIOSBIOSVersion?: WmiValue;
  SerialNumber?: WmiValue;
  Version?: WmiValue;
}

/** A row of `SELECT Name, ExecutablePath, CommandLine FROM Win32_Process`. */
export interface ProcessRow {
  CommandLine?: WmiValue;
  ExecutablePath?: WmiValue;
  Name?: WmiValue;
}

/** A row of `WmiMonitorConnectionParams` (ROOT\WMI). */
export interface MonitorConnectionRow {
  InstanceName?: WmiValue;
  VideoOutputTechnology?: WmiValue;
}

/** A row of `WmiMonitorBasicDisplayParams` (ROOT\WMI); image sizes in cm, unscaled. */
export interface MonitorBasicDisplayRow {
  InstanceName?: WmiValue;
  MaxHorizontalImageSize?: WmiValue;
  MaxVerticalImageSize?: WmiValue;
}

/** A row of `SELECT Caption, FileSystem, FreeSpace, Size FROM Win32_logicaldisk`. */
export interface LogicalDiskRow {
  Caption?: WmiValue;
  FileSystem?: WmiValue;
  /** Bytes, as a decimal string. */
  FreeSpace?: WmiValue;
  /** Bytes, as a decimal string. */
  Size?: WmiValue;
}

/** A row of `SELECT BatteryStatus, EstimatedChargeRemaining FROM Win32_Battery`;
 *  no columns on a machine without a battery. */
export interface BatteryRow {
  BatteryStatus?: WmiValue;
  EstimatedChargeRemaining?: WmiValue;
}

/** A row of `SELECT NetConnectionID, GUID FROM win32_networkadapter WHERE GUID IS NOT NULL`. */
export interface NetworkAdapterRow {
  GUID?: WmiValue;
  NetConnectionID?: WmiValue;
}

export interface CpuRawData {
  /** The processor's brand text as CPUID reports it (spaces kept); null when it has none. */
  brandRawData: string | null;
  /** `Description` of the first Win32_processor row. */
  descriptionRawData: WmiValue;
}

export interface OsInfoRawData {
  /** `Caption` of the first Win32_OperatingSystem row. */
  distroRawData: WmiValue;
}

export interface SystemRawData {
  /** The first Win32_ComputerSystemProduct row (the key is spelled so). */
  computerSytemProduct: ComputerSystemProductRow;
  /** The first Win32_bios row. */
  bios: BiosRow;
}

/** One display device of one monitor. */
export interface DisplayDevice {
  primaryDevice: boolean;
  displayDeviceActive: boolean;
  deviceID: string | null;
  /** Current mode of the monitor; 0 when it cannot be read. */
  dmPelsHeight: number;
  dmPelsWidth: number;
  /** Effective horizontal DPI / 96 (1.5 at 144 DPI); 1 when it cannot be read. */
  scaleFactor: number;
}

export interface GraphicsRawData {
  monitorConnection: MonitorConnectionRow[];
  monitorBasicDisplay: MonitorBasicDisplayRow[];
  displayRawData: DisplayDevice[];
}

/** One connected wireless interface. */
export interface WifiConnection {
  /** The interface GUID, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; null if it cannot be formatted. */
  id: string | null;
  /** The SSID bytes of the association as text (may be empty). */
  ssid: string | null;
  /** DOT11_AUTH_ALGORITHM: 1 open, 7 WPA2-Personal; vendor values are negative. */
  security: number;
  /** The access point's MAC address, 6 bytes in transmission order. */
  bssid: Buffer;
}

export interface WifiConnectionsRawData {
  wifiConnections: WifiConnection[];
  networkAdapters: NetworkAdapterRow[];
}

/** A module seen loaded in this process (ever, not only now). */
export interface LoadedModule {
  /** Full path with ASCII capitals folded to lower case. */
  path: string;
}

export interface RegistryRawData {
  /** LoadAppInit_DLLs == 1; null when it cannot be read. */
  loadAppInitDLLs: boolean | null;
  /** UEFISecureBootEnabled == 1; null when it cannot be read (legacy BIOS boot). */
  secureBoot: boolean | null;
  /** AppInit_DLLs as stored (a multi-string keeps its NUL separators); null when absent. */
  appInitDLLs: string | null;
}

/**
 * The raw-data requests. Each call collects on the add-on's request thread,
 * one request at a time, and resolves on the thread that asked; the promises
 * never reject (a failing source gives empty arrays, objects without columns
 * and null fields). The functions need no receiver.
 */
export interface SystemInfo {
  getCpuRawData: () => Promise<CpuRawData>;
  getOsInfoRawData: () => Promise<OsInfoRawData>;
  getSystemRawData: () => Promise<SystemRawData>;
  getProcessesRawData: () => Promise<ProcessRow[]>;
  getGraphicsRawData: () => Promise<GraphicsRawData>;
  getFsSizeRawData: () => Promise<LogicalDiskRow[]>;
  getBatteryRawData: () => Promise<BatteryRow>;
  getWifiConnectionsRawData: () => Promise<WifiConnectionsRawData>;
  /** Sorted by path; the list only grows over the life of the process. */
  getLoadedDLLs: () => Promise<LoadedModule[]>;
  getRegistryRawData: () => Promise<RegistryRawData>;
}

// ---------------------------------------------------------------------------
// detectVM: raw evidence, no verdict. An array is empty when nothing was found.

/** VirtualBox findings. */
export interface VirtualBoxEvidence {
  /** Guest device names found under \Device. */
  deviceObject: string[];
  /** Guest driver names found under \Driver. */
  driverObject: string[];
  /** PCI device keys of the vendor. */
  pciHardwareId: string[];
  /** Vendor signatures found in the FIRM firmware tables. */
  signatureScanFirmware: string[];
  /** Vendor signatures found in the SMBIOS (RSMB) table. */
  signatureScanRSMB: string[];
  /** The vendor id the processor's hypervisor reports, when it is this vendor's. */
  hypervisorNameMatch: string | null;
  /** Plug and Play device ids of the vendor. */
  pnpDevices: string[];
}

/** VMware or Parallels findings: the VirtualBox keys without `driverObject`. */
export interface HypervisorEvidence {
  deviceObject: string[];
  pciHardwareId: string[];
  signatureScanFirmware: string[];
  signatureScanRSMB: string[];
  hypervisorNameMatch: string | null;
  pnpDevices: string[];
}

/** Hyper-V findings. */
export interface HyperVEvidence {
  deviceObject: string[];
  pnpDevices: string[];
}

/** Sandboxie findings, looked for only when a Sandboxie kernel object answers. */
export interface SandboxieEvidence {
  handleTable: string | null;
  memoryTag: string[];
  virtualRegistry: string | null;
}

/** QEMU and Bochs findings. */
export interface QemuEvidence {
  driveNames: string[];
  registryKeys: string[];
  biosInfo: string[];
  processes: string[];
  pnpDevices: string[];
  /** Sorted, without duplicates. */
  signatureScanFirmware: string[];
  /** Sorted, without duplicates. */
  signatureScanRSMB: string[];
}

/** Hardware-size heuristics; a null number means the test found nothing. */
export interface SystemSpecs {
  isSingleCore: boolean;
  multiplePhysicalCpus: number | null;
  lowTotalMemory: number | null;
  lowTotalDiskSpace: number | null;
  noAudioDevices: boolean;
  /** "" when no hypervisor gateway was found. */
  hypervisorGatewayAddress: string;
}

/** ACPI table analysis; each array sorted, without duplicates. */
export interface AcpiTableEvidence {
  missingSignatures: string[];
  hypervisorSignatures: string[];
  oemIds: string[];
}

/** The firmware text that the signature scans read, NUL bytes removed. */
export interface RawFirmwareText {
  rawFirmware: string;
  rawRSMB: string;
}

export interface DetectVMResult {
  virtualBox: VirtualBoxEvidence;
  vmware: HypervisorEvidence;
  parallels: HypervisorEvidence;
  hyperV: HyperVEvidence;
  sandboxie: SandboxieEvidence;
  qemu: QemuEvidence;
  systemSpecs: SystemSpecs;
  acpiTable: AcpiTableEvidence;
  rawData: RawFirmwareText;
}

// ---------------------------------------------------------------------------
// Exports, in the add-on's registration order. Every call comes from the
// thread that loaded the package (Electron's main process). Nothing reports a
// reason for a false or a status: the @returns notes say what each means.

/**
 * Registers the event callback (replacing an earlier one) and opens the event
 * channel; also sets the process's COM security (a failure there prints two
 * lines on standard output and is otherwise ignored). While the channel is
 * open the host's event loop does not end by itself.
 * @returns undefined. Anything but a function throws a TypeError with code
 * "ERR_QUORVANE_INVALID_ARGUMENT" and changes nothing (no channel opened, an
 * open one keeps its callback, no COM security set).
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function init(callback: EventCallback): void;

/**
 * Installs the low-level keyboard hook that swallows system shortcuts and
 * reports each as "ON_KEY_BLOCKED" (through the event loop). The hook runs on
 * the add-on's own input thread: no message loop is needed on the caller's.
 * @returns true when the hook is installed (also when it was already: one hook
 * stays); false when Windows refused it or the input thread did not answer
 * within its bounded wait (then nothing stays installed).
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function lockShortcutKeys(): boolean;

/**
 * Removes that hook.
 * @returns true when the hook was removed; false when there was none to remove
 * (never locked, or unlocked already), removing it failed or the input thread
 * did not take the removal within its bounded wait (then the hook stays). A
 * removal the thread has begun is waited for to its end (10 s at most).
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function unlockShortcutKeys(): boolean;

/** @returns true in a remote-desktop session. */
export function isRDPSession(): boolean;

/**
 * Gathers the virtual-machine and sandbox evidence; blocks the calling thread
 * until it is done.
 * @returns the raw findings, never a verdict; empty arrays and nulls where
 * nothing was found or a source could not be read.
 */
export function detectVM(): DetectVMResult;

/**
 * Closes the event channel and drops the callback; hooks, watches and the
 * power request stay on until their own stop calls.
 * @returns undefined.
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function cleanup(): void;

/** @returns a new object of the raw-data request functions. */
export function getSystemInfo(): SystemInfo;

/**
 * Keeps the display and the system awake with a power request.
 * @returns true while the request is held (also when it was held already,
 * which prints "Power request already exists" on standard output, and when
 * Windows refused one of its two kinds, which prints a "Failed to set Power
 * request: ..." line); false when Windows refused to create it: nothing is
 * printed, nothing is held, and the next call tries again.
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function preventSleep(): boolean;

/**
 * Ends that request.
 * @returns true when the request was closed; false when none was held or
 * closing failed.
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function allowSleep(): boolean;

/** @returns true when an explorer.exe process runs. */
export function isExplorerRunning(): boolean;

/**
 * Ends every explorer.exe process.
 * @returns 0 ok (also when none ran), 1 the process list could not be read,
 * 2 the process table could not be read and the snapshot's first entry failed,
 * 3 a process could not be ended.
 */
export function terminateExplorer(): ProcessOpStatus;

/**
 * Ends every explorer.exe that runs or starts from now on (a watch thread,
 * once a second).
 * @returns 0 when this call started the watch, 1 when the watch thread could
 * not be started (nothing is watched), 2 when it was on already: a number, so
 * `if (!startExplorerMonitoring())` is true on success.
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function startExplorerMonitoring(): WatchStartStatus;

/**
 * Ends the shell watch. @returns undefined, also when it was not on.
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function stopExplorerMonitoring(): void;

/** Starts the Windows shell again. @returns true when a process was created. */
export function startExplorer(): boolean;

/** Does nothing. @returns always 0. */
export function startProcessMonitoring(): 0;

/** Does nothing. @returns undefined. */
export function stopProcessMonitoring(): void;

/**
 * Reports every change of the foreground window to another process's window
 * as "FOCUS_WINDOW" (through the event loop). The hook runs on the add-on's
 * own input thread: no message loop is needed on the caller's.
 * @returns 0 when the watch is on (by this call or an earlier one), 1 when
 * Windows refused the event hook: a number, so `if (!startFocusMonitoring())`
 * is true on success.
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function startFocusMonitoring(): FocusWatchStartStatus;

/**
 * Ends the foreground watch: no foreground change handled after the call
 * began is reported.
 * @returns undefined, also when it was not on.
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function stopFocusMonitoring(): void;

/**
 * Reports new Grammarly desktop processes as "NEW_GRAMMARLY_PROCESS" (a watch
 * thread, once a second; one event per pass that found any).
 * @returns 0 when this call started the watch, 1 when the watch thread could
 * not be started (nothing is watched), 2 when it was on already: a number, so
 * `if (!startGrammarlyMonitoring())` is true on success.
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function startGrammarlyMonitoring(): WatchStartStatus;

/**
 * Ends the Grammarly watch. @returns undefined, also when it was not on.
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function stopGrammarlyMonitoring(): void;

/** @returns true when a Grammarly.Desktop.exe process runs. */
export function isGrammarlyRunning(): boolean;

/**
 * Ends every Grammarly.Desktop.exe process.
 * @returns a status as `terminateExplorer`'s: 0 ok (also when none ran), 1, 2
 * or 3 a failure.
 */
export function terminateGrammarly(): ProcessOpStatus;

/**
 * Swallows mouse clicks and wheel turns over windows of other processes and
 * raises the exam window (the hook runs on the add-on's own input thread; the
 * raise is carried out when the exam window's thread next pumps messages, in
 * Electron the main thread's message loop); needs `setRendererReference` first.
 * @returns true when the mouse hook is installed; false when no exam window
 * was recorded yet (`setRendererReference` never answered true), Windows
 * refused the hook, or the input thread did not answer within its bounded
 * wait.
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function lockMouseToQuorvane(): boolean;

/**
 * Ends that, and sends out of the topmost band every window the confinement
 * raised (whatever `setRendererReference` recorded since) and the exam window
 * recorded by then; each leaves the band when its thread next pumps
 * messages, after every raise of it. Waits for no window's thread.
 * @returns true when the hook was removed or none was installed; false when
 * removing it failed or the input thread did not take the removal within its
 * bounded wait (then the hook stays).
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function unlockMouseFromQuorvane(): boolean;

/**
 * Records the exam window: `win.getNativeWindowHandle()` as it is (a Buffer
 * of the platform's pointer size holding the HWND: 4 bytes in a 32-bit x86
 * process, 8 in an x64 one), or the HWND as a number. Either is read as its
 * low 32 bits, a number's fraction dropped (a handle plus 2^32, or plus 0.7,
 * names the same window); the x64 build sign-extends them to the handle,
 * whose upper half 64-bit Windows fills so.
 * @returns true when the window's owning thread was found; false for 0, a
 * handle naming no window, a Buffer of another size or anything that is not
 * a number or a Buffer.
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function setRendererReference(handle: Buffer | number): boolean;

/**
 * Answers accessibility (WM_GETOBJECT) queries to the calling thread's
 * windows with 0. The one export that needs the host's message loop on that
 * thread.
 * @returns true when the hook is installed after the call (also when it was
 * already); false when Windows refused it.
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function startMSAABlocking(): boolean;

/**
 * Ends that.
 * @returns true when the hook was removed or none was installed; false when
 * removing it failed or the input thread did not take the removal within its
 * bounded wait (then the hook stays).
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function stopMSAABlocking(): boolean;

/**
 * Starts recording every library loaded into the process from now on (see
 * `getLoadedDLLs`).
 * @returns true when the library-load notification is registered (also when it
 * was already); false when Windows refused it.
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function hookWindowsApiFunctions(): boolean;

/**
 * @returns true while that notification is registered.
 * @throws an Error with code "ERR_QUORVANE_MAIN_THREAD_ONLY" off the host's main thread.
 */
export function checkHookIntegrity(): boolean;

// ---------------------------------------------------------------------------
// After the add-on's listed exports (the binary does not list it among its keys).

/** detectVM off the calling thread: gathered on the add-on's request thread
 *  (never the host's worker pool), it resolves with the same object while
 *  the calling thread keeps running, on the main thread and in a Worker. It
 *  never rejects: a source that fails gives empty findings. Its WMI session
 *  claims the turn as a raw-data request (at most 14 s from the call for the
 *  turn, then at most 7 s holding it). */
export function detectVMAsync(): Promise<DetectVMResult>;
