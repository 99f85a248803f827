#include "serial/ComPort.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "serial/DeviceMap.h"
#include "serial/PosixSerial.h"

COM_PORT::COM_PORT() {
  std::memset(DeviceName, 0, sizeof DeviceName);
  for (auto& settings : LineSettings) settings = {};
  for (auto& status : QueueStatus) status = {};
  std::memset(BytesRead, 0, sizeof BytesRead);
  std::memset(LineErrors, 0, sizeof LineErrors);
  std::memset(BytesWritten, 0, sizeof BytesWritten);
  std::memset(OpenError, 0, sizeof OpenError);
  std::memset(ReceiveBuffer, 0, sizeof ReceiveBuffer);
  for (int i = 0; i < PortCount; ++i) {
    Handle[i] = InvalidHandle;
    std::snprintf(DeviceName[i], sizeof DeviceName[i], "\\\\.\\COM%d", i + 1);
  }
}

bool COM_PORT::IsOpen(int index) const {
  return ValidIndex(index) && Handle[index] != InvalidHandle;
}

void COM_PORT::Invalidate(int index) {
  posix_serial::CloseDevice(Handle[index]);
  Handle[index] = InvalidHandle;
}

int COM_PORT::Open(int index, int baud) {
  if (!ValidIndex(index)) return 0;
  const std::string path =
      device_map::PathForCom(device_map::ComNumberFromDeviceName(DeviceName[index]));
  Handle[index] = path.empty() ? InvalidHandle : posix_serial::OpenDevice(path.c_str());
  if (Handle[index] == InvalidHandle) {
    OpenError[index] = path.empty() ? ENODEV : errno;
    return 0;
  }

  auto& settings = LineSettings[index];
  settings.BaudRate = static_cast<uint32_t>(baud);
  settings.ByteSize = 8;
  settings.Parity = 0;
  settings.StopBits = 0;
  if (baud <= 0 || !posix_serial::ApplySettings(Handle[index], settings)) {
    Invalidate(index);
    OpenError[index] = EINVAL;
    return 0;
  }
  posix_serial::ReadSettings(Handle[index], settings);
  OpenError[index] = 0;
  return 1;
}

void COM_PORT::Close(int index) {
  if (!IsOpen(index)) return;
  Invalidate(index);
}

uint32_t COM_PORT::Read(int index, uint32_t max) {
  if (!ValidIndex(index)) {
    ReceiveBuffer[0] = 0;
    return 0;
  }
  if (!posix_serial::QueryStatus(Handle[index], QueueStatus[index], LineErrors[index])) {
    if (Handle[index] != InvalidHandle) Invalidate(index);
    ReceiveBuffer[0] = 0;
    return 0;
  }
  uint32_t n = QueueStatus[index].InQueue;
  if (n > max) n = max;
  if (n > ReceiveCapacity) n = ReceiveCapacity;
  n = posix_serial::ReadWaiting(Handle[index], ReceiveBuffer, n);
  BytesRead[index] = n;
  ReceiveBuffer[n] = 0;
  return n;
}

int COM_PORT::WaitSent(int index, int timeoutMs) {
  return IsOpen(index) && posix_serial::DrainOutput(Handle[index], timeoutMs) ? 1 : 0;
}

int COM_PORT::Write(int index, const void* bytes, uint32_t count) {
  if (!IsOpen(index)) return 0;
  if (posix_serial::WriteAll(Handle[index], static_cast<const uint8_t*>(bytes), count,
                             BytesWritten[index]))
    return 1;
  Invalidate(index);
  return 0;
}
