/*
 * Drives a Linux infrared device through the LIRC character device. initDevice probes /dev/lirc0
 * onwards, sorting each device by its open error and its LIRC_GET_FEATURES answer. It records the
 * first transmitter in detectedPath and gathers advice for devices the user may not open. The
 * constructor opens that path, reads its features, sets the duty cycle when it can and starts the
 * sender. sendFrame changes the carrier only when a frame asks for another one, then writes the
 * frame's durations in one blocking write.
 */
#include "LircDevice.h"

#include "Conversions.h"
#include "Trace.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <linux/lirc.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quillon {

namespace {

std::string errorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Blocking: a write returns once its frame has gone out, which times the repeats.
int openDevice(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of programs started from this one.
    return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

std::string groupOf(const std::string& path) {
    struct stat info {};
    // The root group counts as none, so the message then gives only the udev advice.
    if (::stat(path.c_str(), &info) != 0 || info.st_gid == 0) {
        return {};
    }
    // A failed lookup or an unknown gid also gives an empty name.
    std::vector<char> buffer(16'384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return {};
    }
    return found->gr_name;
}

} // namespace

std::string TLircDevice::detectedPath;

TLircDevice::TProbe TLircDevice::probe(const std::string& path) {
    TProbe probe;
    const int fd = openDevice(path);
    if (fd < 0) {
        const int error = errno;
        // Absent, forbidden and busy devices are told apart; initDevice reports only the forbidden
        // ones to the user.
        switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            probe.result = TProbeResult::missing;
            probe.detail = "not there";
            break;
        case EACCES:
        case EPERM:
            probe.result = TProbeResult::noAccess;
            probe.detail = "permission denied, skipped";
            break;
        case EBUSY:
            probe.result = TProbeResult::busy;
            probe.detail = "in use by another program, skipped";
            break;
        default:
            probe.result = TProbeResult::notLirc;
            probe.detail = "cannot be opened (" + errorText(error) + "), skipped";
            break;
        }
        return probe;
    }
    const int asked = ::ioctl(fd, LIRC_GET_FEATURES, &probe.features);
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    ::close(fd);
    if (asked != 0) {
        probe.result = error == EBUSY ? TProbeResult::busy : TProbeResult::notLirc;
        probe.detail = error == EBUSY ? "in use by another program, skipped"
                                      : "not an infrared device (" + errorText(error) + "), skipped";
    } else if ((probe.features & LIRC_CAN_SEND_PULSE) == 0) {
        // A device that answers but cannot send pulses is no transmitter.
        probe.result = TProbeResult::receiveOnly;
        probe.detail = "receives only, skipped";
    } else {
        probe.result = TProbeResult::transmitter;
        probe.detail = "transmits";
    }
    return probe;
}

bool TLircDevice::initDevice(std::string& accessProblems) {
    // Cleared first, so a search that finds nothing leaves it empty and the constructor refuses.
    detectedPath.clear();
    for (int i = 0; i < kDeviceCount; ++i) {
        const std::string path = "/dev/lirc" + std::to_string(i);
        const TProbe found = probe(path);
        trace("infrared", "Linux infrared probe of " + path + ": " + found.detail);
        // Stops at the first transmitter: later devices are not probed, and their access problems
        // go unreported.
        if (found.result == TProbeResult::transmitter) {
            detectedPath = path;
            return true;
        }
        if (found.result == TProbeResult::noAccess) {
            // Each device's advice is parted from the last by a blank line.
            accessProblems += (accessProblems.empty() ? "" : "\r\n\r\n") + noAccessMessage(path);
        }
    }
    return false;
}

std::string TLircDevice::noAccessMessage(const std::string& path) {
    const std::string group = groupOf(path);
    std::string text = "Quillon may not use the infrared transmitter " + path + ".";
    // For a device of group "g", the user is told to join "g" or to add the udev rule; with no
    // group, only the rule.
    if (!group.empty()) {
        text += " It belongs to the group \"" + group + "\": add yourself to it (sudo usermod -aG " + group +
                " $USER, then log out and in again), or give";
    } else {
        text += " Give";
    }
    return text + " the desktop user access with a udev rule: put the line\r\n" + kUdevRule +
           "\r\ninto /etc/udev/rules.d/70-quillon-lirc.rules, then run \"sudo udevadm control --reload\" and "
           "\"sudo udevadm trigger\".";
}

TLircDevice::TLircDevice(const std::string& robotName) {
    loadCommandNameToCodeTable(robotName);
    if (detectedPath.empty()) {
        throw EQuillonError(
            "(TLircDevice.Create) You must first call initDevice() before creating this object.");
    }
    path_ = detectedPath;
    fd_ = openDevice(path_);
    // Open and ioctl failures are EDeviceUnplugged, which TInfraredDevice::initDevice catches to
    // go on without a transmitter.
    if (fd_ < 0) {
        throw EDeviceUnplugged("(TLircDevice.Create) The infrared device " + path_ +
                               " could not be opened: " + errorText(errno) + ".");
    }
    if (::ioctl(fd_, LIRC_GET_FEATURES, &features_) != 0) {
        // The descriptor is closed before throwing, since a throwing constructor leaves the
        // destructor unrun.
        const int error = errno;
        ::close(fd_);
        throw EDeviceUnplugged("(TLircDevice.Create) The infrared device " + path_ +
                               " does not answer: " + errorText(error) + ".");
    }
    if ((features_ & LIRC_CAN_SET_SEND_DUTY_CYCLE) != 0) {
        // Set every time: the driver keeps what the last program chose.
        uint32_t duty = kDutyCyclePercent;
        if (::ioctl(fd_, LIRC_SET_SEND_DUTY_CYCLE, &duty) != 0) {
            trace("infrared", path_ + " refused the duty cycle: " + errorText(errno));
        }
    }
    // Started last, once fd_ and features_ are ready.
    startSender(*this);
}

TLircDevice::~TLircDevice() {
    // The sender stops before fd_ is closed, so no frame is written to a closed descriptor.
    stopSender();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void TLircDevice::setCarrier(uint32_t hertz) {
    uint32_t value = hertz;
    if (::ioctl(fd_, LIRC_SET_SEND_CARRIER, &value) != 0) {
        // The robots' receivers take a 38 kHz carrier too, so the device's own is worth a try.
        trace("infrared",
              path_ + " refused the carrier " + std::to_string(hertz) + " Hz: " + errorText(errno));
    }
    // Stored even when refused, so a refused carrier is not asked for again on every frame.
    carrierHz_ = hertz;
}

void TLircDevice::sendFrame(const TPulseCode& code, int /*frameIndex*/) {
    // A device that cannot set its carrier sends with its own.
    if (code.carrierHz != carrierHz_ && (features_ & LIRC_CAN_SET_SEND_CARRIER) != 0) {
        setCarrier(code.carrierHz);
    }
    // A frame of 67 durations is one write of 268 bytes.
    const size_t bytes = code.durations.size() * sizeof(uint32_t);
    ssize_t written = 0;
    // Retried when a signal interrupts the write.
    do {
        written = ::write(fd_, code.durations.data(), bytes);
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        const int error = errno;
        throw EQuillonError("(TLircDevice.sendFrame) Unable to send to " + path_ + ", error: " + SStr(error) +
                            " (" + errorText(error) + ").");
    }
    // A partial write counts as a failed frame.
    if (static_cast<size_t>(written) != bytes) {
        throw EQuillonError("(TLircDevice.sendFrame) " + path_ + " took " + std::to_string(written) + " of " +
                            std::to_string(bytes) + " bytes of a frame.");
    }
}

} // namespace quillon
