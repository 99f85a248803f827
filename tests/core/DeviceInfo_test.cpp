#include "serial/DeviceInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestKit.h"
#include "serial/DeviceMap.h"

namespace {
namespace fs = std::filesystem;

// A small sysfs and /dev as the kernel lays them out: a u-blox receiver on
// cdc_acm, a Prolific adapter on pl2303, one 16550 UART and one ttyS
// without hardware.
struct FakeMachine : ::testing::Test {
  testkit::TempDir dir;
  std::string sys = dir.File("sys");
  std::string dev = dir.File("dev");

  void File(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text << "\n";
  }
  void Link(const std::string& path, const std::string& target) {
    fs::create_directories(fs::path(path).parent_path());
    fs::create_directory_symlink(target, path);
  }
  void Usb(const std::string& port, const char* vid, const char* pid, const char* maker,
           const char* product, const char* serial) {
    const std::string usb = sys + "/devices/pci0000:00/usb1/" + port;
    File(usb + "/idVendor", vid);
    File(usb + "/idProduct", pid);
    File(usb + "/manufacturer", maker);
    File(usb + "/product", product);
    if (serial) File(usb + "/serial", serial);
  }
  void Tty(const std::string& name, const std::string& deviceDir, const char* driver,
           const char* type = nullptr) {
    const std::string ttyDir = deviceDir + "/tty/" + name;
    fs::create_directories(ttyDir);
    Link(ttyDir + "/device", deviceDir);
    if (type) File(ttyDir + "/type", type);
    fs::create_directories(sys + "/bus/drivers/" + driver);
    if (!fs::exists(deviceDir + "/driver")) Link(deviceDir + "/driver", sys + "/bus/drivers/" + driver);
    Link(sys + "/class/tty/" + name, ttyDir);
    File(dev + "/" + name, "");
  }

  void SetUp() override {
    fs::create_directories(sys + "/bus/drivers");
    Usb("1-2", "1546", "01a8", "u-blox AG - www.u-blox.com", "u-blox GNSS receiver", nullptr);
    Tty("ttyACM0", sys + "/devices/pci0000:00/usb1/1-2/1-2:1.0", "cdc_acm");
    Usb("1-3", "067b", "2303", "Prolific Technology Inc.", "USB-Serial Controller", "0042");
    Tty("ttyUSB0", sys + "/devices/pci0000:00/usb1/1-3/1-3:1.0/ttyUSB0", "pl2303");
    Tty("ttyS0", sys + "/devices/platform/serial8250", "serial8250", "4");
    Tty("ttyS1", sys + "/devices/platform/serial8250", "serial8250", "0");
    fs::create_directories(sys + "/class/tty/tty0");  // a console, no device
    Link(dev + "/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_GNSS_receiver-if00",
         "../../ttyACM0");
  }
};

TEST_F(FakeMachine, DescribesUsbMakerProductIdsSerialOrTheDriver) {
  const std::pair<const char*, const char*> cases[] = {
      {"ttyACM0", "u-blox GNSS receiver (1546:01a8)"},
      {"ttyUSB0", "Prolific Technology Inc. USB-Serial Controller (067b:2303), serial 0042"},
      {"ttyS0", "serial8250"},
      {"tty0", ""},
      {"ttyUSB9", ""},
      {"../../etc", ""},
      {"", ""},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(device_info::Describe(sys, name), text) << name;
}

TEST_F(FakeMachine, ListsUartsAndUsbPortsWithTheirLinks) {
  const auto devices = device_info::ListSerialDevices(sys, dev);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].path, dev + "/ttyACM0");
  EXPECT_EQ(devices[0].byId,
            std::vector<std::string>{
                dev + "/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_GNSS_receiver-if00"});
  EXPECT_EQ(devices[0].description, "u-blox GNSS receiver (1546:01a8)");
  EXPECT_EQ(devices[1].path, dev + "/ttyS0") << "ttyS1 has no UART";
  EXPECT_EQ(devices[2].path, dev + "/ttyUSB0");
  EXPECT_TRUE(devices[2].byId.empty());

  EXPECT_TRUE(device_info::ListSerialDevices(dir.File("nothing"), dir.File("nodev")).empty());
}

TEST_F(FakeMachine, ToolTipNamesWhatTheComNameReaches) {
  testkit::PortMap map;
  map.Link(3, dev + "/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_GNSS_receiver-if00");
  EXPECT_EQ(device_info::KernelName(device_map::PathForCom(3)), "ttyACM0");
  EXPECT_EQ(device_map::ComToolTip(3, sys),
            "COM3 → " + dev +
                "/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_GNSS_receiver-if00 — "
                "u-blox GNSS receiver (1546:01a8)");
  map.Link(4, "/nonexistent/tty");
  EXPECT_EQ(device_map::ComToolTip(4, sys), "/nonexistent/tty") << "the device alone, as before";
}

}  // namespace
