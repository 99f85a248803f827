#include "serial/ComPort.h"

#include <algorithm>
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
  if (source::ByteSource* s = Bound(index)) return s->IsOpen();
  return ValidIndex(index) && Handle[index] != InvalidHandle;
}

void COM_PORT::Bind(int index, std::unique_ptr<source::ByteSource> source) {
  if (!ValidIndex(index)) return;
  Close(index);
  bound_[index] = std::move(source);
}

source::ByteSource* COM_PORT::Bound(int index) const {
  return ValidIndex(index) ? bound_[index].get() : nullptr;
}

std::string COM_PORT::OpenErrorText(int index) const {
  if (source::ByteSource* s = Bound(index)) return s->IsOpen() ? std::string() : s->Error();
  if (!ValidIndex(index) || OpenError[index] == 0) return {};
  return std::strerror(OpenError[index]);
}

void COM_PORT::Invalidate(int index) {
  posix_serial::CloseDevice(Handle[index]);
  Handle[index] = InvalidHandle;
}

int COM_PORT::Open(int index, int baud) {
  if (!ValidIndex(index)) return 0;
  if (source::ByteSource* s = Bound(index)) {
    const bool opened = s->Open();
    OpenError[index] = opened ? 0 : EIO;
    LineSettings[index].BaudRate = static_cast<uint32_t>(baud);
    return opened ? 1 : 0;
  }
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

void COM_PORT::DiscardInput(int index) {
  if (Bound(index)) return;  // a recording's start is no stale input
  if (IsOpen(index)) posix_serial::DiscardInput(Handle[index]);
}

void COM_PORT::Close(int index) {
  if (source::ByteSource* s = Bound(index)) {
    s->Close();
    return;
  }
  if (!IsOpen(index)) return;
  Invalidate(index);
}

uint32_t COM_PORT::Read(int index, uint32_t max) {
  if (!ValidIndex(index)) {
    ReceiveBuffer[0] = 0;
    return 0;
  }
  if (source::ByteSource* s = Bound(index)) {
    const uint32_t n = static_cast<uint32_t>(s->Read(ReceiveBuffer, std::min(max, ReceiveCapacity)));
    BytesRead[index] = n;
    ReceiveBuffer[n] = 0;
    return n;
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
  if (source::ByteSource* s = Bound(index)) return s->IsOpen() && s->WaitSent(timeoutMs) ? 1 : 0;
  return IsOpen(index) && posix_serial::DrainOutput(Handle[index], timeoutMs) ? 1 : 0;
}

int COM_PORT::Write(int index, const void* bytes, uint32_t count) {
  if (source::ByteSource* s = Bound(index)) {
    if (!s->IsOpen() || !s->Write(static_cast<const uint8_t*>(bytes), count)) return 0;
    BytesWritten[index] = count;
    return 1;
  }
  if (!IsOpen(index)) return 0;
  if (posix_serial::WriteAll(Handle[index], static_cast<const uint8_t*>(bytes), count,
                             BytesWritten[index]))
    return 1;
  Invalidate(index);
  return 0;
}
