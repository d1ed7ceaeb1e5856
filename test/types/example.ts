// How the Electron main process uses the add-on, typed against index.d.ts.
// Checked with `tsc --strict --noEmit`; never run. The @ts-expect-error lines
// keep the declarations from going loose.
import * as quorvane from 'quorvane-native';
import type {
  BlockedKeyName,
  DetectVMResult,
  EventCallback,
  FocusWindow,
  ProcessOpStatus,
  SystemInfo,
  WmiValue,
} from 'quorvane-native';

const blocked: BlockedKeyName[] = [];
const focus: FocusWindow[] = [];
let grammarlyStarts = 0;

const onEvent: EventCallback = (name, payload) => {
  switch (name) {
    case 'ON_KEY_BLOCKED':
      blocked.push(payload);
      // @ts-expect-error a key name is a string, not a window
      payload.processName;
      break;
    case 'FOCUS_WINDOW':
      focus.push({ processName: payload.processName, executablePath: payload.executablePath });
      break;
    case 'NEW_GRAMMARLY_PROCESS': {
      const empty: '' = payload;
      grammarlyStarts += empty.length + 1;
      break;
    }
    default: {
      // Every event name is handled above.
      const never: never = name;
      throw new Error(`unknown event ${String(never)}`);
    }
  }
};

// @ts-expect-error there is no such event
const wrongEvent: EventCallback = (name: 'SOMETHING_ELSE', payload: string) => void [name, payload];

// A window handle as Electron hands it out: a Buffer holding the HWND.
declare const nativeWindowHandle: Buffer;

function startExam(): boolean {
  quorvane.init(onEvent);
  // @ts-expect-error init needs the callback
  quorvane.init();
  const hwnd: number = nativeWindowHandle.readUInt32LE(0);
  const steps: boolean[] = [
    quorvane.setRendererReference(nativeWindowHandle),
    quorvane.setRendererReference(hwnd),
    // @ts-expect-error the handle is a Buffer or a number, not its text
    quorvane.setRendererReference(String(hwnd)),
    quorvane.lockShortcutKeys(),
    quorvane.lockMouseToQuorvane(),
    quorvane.startMSAABlocking(),
    quorvane.preventSleep(),
  ];
  const focusWatch: 0 | 1 = quorvane.startFocusMonitoring();
  const shellWatch: 0 | 1 | 2 = quorvane.startExplorerMonitoring();
  const writerWatch: 0 | 1 | 2 = quorvane.startGrammarlyMonitoring();
  const processWatch: 0 = quorvane.startProcessMonitoring();
  const guard: boolean = quorvane.hookWindowsApiFunctions() && quorvane.checkHookIntegrity();
  if (quorvane.isGrammarlyRunning()) {
    const ended: ProcessOpStatus = quorvane.terminateGrammarly();
    steps.push(ended === 0);
  }
  if (quorvane.isExplorerRunning()) {
    const ended: ProcessOpStatus = quorvane.terminateExplorer();
    steps.push(ended === 0);
  }
  return steps.every(Boolean) && focusWatch === 0 && shellWatch !== 2 && writerWatch !== 2 &&
    processWatch === 0 && guard;
}

function endExam(): void {
  quorvane.stopFocusMonitoring();
  quorvane.stopExplorerMonitoring();
  quorvane.stopGrammarlyMonitoring();
  quorvane.stopProcessMonitoring();
  const undone: boolean[] = [
    quorvane.unlockShortcutKeys(),
    quorvane.unlockMouseFromQuorvane(),
    quorvane.stopMSAABlocking(),
    quorvane.allowSleep(),
    quorvane.startExplorer(),
  ];
  void undone;
  quorvane.cleanup();
}

function text(value: WmiValue | undefined): string {
  return value === undefined || value === null ? '' : String(value);
}

async function environmentReport(): Promise<string[]> {
  const lines: string[] = [];
  if (quorvane.isRDPSession()) lines.push('remote session');

  const vm: DetectVMResult = quorvane.detectVM();
  // The same evidence gathered off this thread.
  const offThread: DetectVMResult = await quorvane.detectVMAsync();
  if (offThread.sandboxie.handleTable !== null) lines.push(offThread.sandboxie.handleTable);
  const vendorHits: string[] = [
    ...vm.virtualBox.deviceObject,
    ...vm.virtualBox.driverObject,
    ...vm.virtualBox.pciHardwareId,
    ...vm.vmware.signatureScanFirmware,
    ...vm.parallels.signatureScanRSMB,
    ...vm.hyperV.pnpDevices,
    ...vm.qemu.driveNames,
    ...vm.qemu.registryKeys,
    ...vm.qemu.biosInfo,
    ...vm.qemu.processes,
    ...vm.acpiTable.missingSignatures,
    ...vm.acpiTable.hypervisorSignatures,
    ...vm.acpiTable.oemIds,
    ...vm.sandboxie.memoryTag,
  ];
  const names: (string | null)[] = [
    vm.virtualBox.hypervisorNameMatch,
    vm.vmware.hypervisorNameMatch,
    vm.parallels.hypervisorNameMatch,
    vm.sandboxie.handleTable,
    vm.sandboxie.virtualRegistry,
  ];
  // @ts-expect-error Hyper-V has no name match
  vm.hyperV.hypervisorNameMatch;
  // @ts-expect-error VMware has no driver objects
  vm.vmware.driverObject;
  const specs = vm.systemSpecs;
  const memory: number | null = specs.lowTotalMemory;
  const disk: number | null = specs.lowTotalDiskSpace;
  const cpus: number | null = specs.multiplePhysicalCpus;
  const flags: boolean[] = [specs.isSingleCore, specs.noAudioDevices];
  const gateway: string = specs.hypervisorGatewayAddress;
  const raw: number = vm.rawData.rawFirmware.length + vm.rawData.rawRSMB.length;
  lines.push(`${vendorHits.length} vm findings`, `${names.filter((n) => n !== null).length} names`,
             `${memory ?? '-'} ${disk ?? '-'} ${cpus ?? '-'} ${flags.join()} ${gateway} ${raw}`);

  const info: SystemInfo = quorvane.getSystemInfo();
  const { getLoadedDLLs } = info;  // the request functions need no receiver
  const [cpu, os, system, processes, graphics, disks, battery, wifi, modules, registry] =
    await Promise.all([
      info.getCpuRawData(),
      info.getOsInfoRawData(),
      info.getSystemRawData(),
      info.getProcessesRawData(),
      info.getGraphicsRawData(),
      info.getFsSizeRawData(),
      info.getBatteryRawData(),
      info.getWifiConnectionsRawData(),
      getLoadedDLLs(),
      info.getRegistryRawData(),
    ]);
  const brand: string | null = cpu.brandRawData;
  lines.push(`${brand ?? 'no brand'} ${text(cpu.descriptionRawData)} ${text(os.distroRawData)}`);
  lines.push(`${text(system.computerSytemProduct.Vendor)} ${text(system.computerSytemProduct.Name)}`);
  // @ts-expect-error the key is spelled computerSytemProduct
  system.computerSystemProduct;
  lines.push(`${text(system.bios.SMBIOSBIOSVersion)} ${text(system.bios.SerialNumber)} ${text(system.bios.Version)}`);
  for (const p of processes) lines.push(`${text(p.Name)} ${text(p.ExecutablePath)} ${text(p.CommandLine)}`);
  for (const m of graphics.monitorConnection) lines.push(`${text(m.InstanceName)} ${text(m.VideoOutputTechnology)}`);
  for (const m of graphics.monitorBasicDisplay) {
    lines.push(`${text(m.InstanceName)} ${text(m.MaxHorizontalImageSize)}x${text(m.MaxVerticalImageSize)}`);
  }
  for (const d of graphics.displayRawData) {
    const id: string | null = d.deviceID;
    lines.push(`${id ?? '?'} ${d.dmPelsWidth}x${d.dmPelsHeight}@${d.scaleFactor} ${d.primaryDevice} ${d.displayDeviceActive}`);
  }
  for (const d of disks) {
    lines.push(`${text(d.Caption)} ${text(d.FileSystem)} ${text(d.FreeSpace)}/${text(d.Size)}`);
  }
  lines.push(`${text(battery.BatteryStatus)} ${text(battery.EstimatedChargeRemaining)}`);
  for (const w of wifi.wifiConnections) {
    const bssid: Buffer = w.bssid;
    lines.push(`${w.id ?? '?'} ${w.ssid ?? ''} ${w.security} ${bssid.toString('hex')}`);
  }
  for (const a of wifi.networkAdapters) lines.push(`${text(a.GUID)} ${text(a.NetConnectionID)}`);
  for (const m of modules) lines.push(m.path);
  const appInit: boolean | null = registry.loadAppInitDLLs;
  const secureBoot: boolean | null = registry.secureBoot;
  const list: string | null = registry.appInitDLLs;
  lines.push(`${appInit} ${secureBoot} ${list ?? ''}`);
  return lines;
}

export { startExam, endExam, environmentReport, focus, blocked, grammarlyStarts, wrongEvent };
