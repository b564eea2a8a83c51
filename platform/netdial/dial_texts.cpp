#include "platform/netdial/dial_texts.h"

#include <cstdio>
#include <iterator>

namespace netdial {

namespace {

struct DialText {
    long number;
    const char* text;
};

// Connection states, then the error numbers with their descriptions; a few error rows carry
// only the symbolic name the service gives them.
constexpr DialText kDialTexts[] = {
    {0, "Open port"},
    {1, "Port opened"},
    {2, "Connect device"},
    {3, "Device connected"},
    {4, "All devices connected"},
    {5, "Authenticate"},
    {6, "Authenticate: notify"},
    {7, "Authentication: retry"},
    {8, "Authentication: callback"},
    {9, "Authentication: change password"},
    {10, "Authentication: project"},
    {11, "Authentication: link speed"},
    {12, "Authentication: acknowledge"},
    {13, "Reauthentication"},
    {14, "Authenticated"},
    {15, "Prepare for callback"},
    {16, "Wait for modem reset"},
    {17, "Wait for modem callback"},
    {18, "Projected"},
    {19, "Start authentication"},
    {20, "Callback complete"},
    {21, "Logon network"},
    {4096, "Interactive"},
    {4097, "Retry authentication"},
    {4098, "Callback set by Caller"},
    {4099, "Password expired"},
    {8192, "Connected"},
    {8193, "Disconnected"},
    {600, "An operation is pending."},
    {601, "The port handle is invalid."},
    {602, "The port is already open."},
    {603, "Caller's buffer is too small."},
    {604, "Wrong information specified."},
    {605, "The port information specified cannot be set."},
    {606, "The port is not connected."},
    {607, "An event that is not valid was detected."},
    {608, "The device does not exist."},
    {609, "The device type does not exist."},
    {610, "The buffer is invalid."},
    {611, "A route was specified that is not available."},
    {612, "The specified route is not allocated."},
    {613, "The specified compression is not valid."},
    {614, "There were insufficient buffers available."},
    {615, "The port was not found."},
    {616, "An asynchronous request is pending."},
    {617, "The port or device is already disconnecting."},
    {618, "The port is not open."},
    {619, "The port is disconnected."},
    {620, "No endpoints could be determined."},
    {621, "Cannot open the phone book file."},
    {622, "Cannot load the phone book file."},
    {623, "Cannot find the phone book entry."},
    {624, "Cannot write the phone book file."},
    {625, "Invalid information found in the phone book file."},
    {626, "A string could not be loaded."},
    {627, "Cannot find the specified key."},
    {628, "The port was disconnected."},
    {629, "The port was disconnected by the remote machine."},
    {630, "The port was disconnected due to hardware failure."},
    {631, "The port was disconnected by the user."},
    {632, "Incorrect structure size."},
    {633, "The specified port is already in use or is not configured for remote access dial-out."},
    {634, "Your computer could not be registered on the remote network."},
    {635, "Unknown error."},
    {636, "The wrong device is attached to the specified port."},
    {637, "A string was detected that could not be converted."},
    {638, "The request has timed out."},
    {639, "No asynchronous net is available."},
    {640, "An error has occurred involving NetBIOS."},
    {641, "The server cannot allocate NetBIOS resources needed to support the client."},
    {642, "One of your computer's NetBIOS names is already registered on the remote network."},
    {643, "A network adapter at the server failed."},
    {644, "You will not receive network message popups."},
    {645, "An internal authentication error has occurred."},
    {646, "The specified account is not permitted to log in at this time of day."},
    {647, "The specified account is disabled."},
    {648, "The specified password has expired."},
    {649, "The specified account does not have remote access permissions."},
    {650, "The remote access server is not responding."},
    {651, "Your modem or other connection device has reported an error."},
    {652, "An unrecognized response was returned by the device."},
    {653, "A macro required by the device was not found in the device .INF file section."},
    {654, "A command or response in the device .INF file section refers to an undefined macro."},
    {655, "The <message> macro was not found in the device .INF file section."},
    {656, "The <defaultoff> macro in the device .INF file section contains an undefined macro."},
    {657, "The device .INF file could not be opened."},
    {658, "The device name in the device .INF or media .INI file is too long."},
    {659, "The media .INI file refers to an unknown device name."},
    {660, "The device .INF file contains no responses for the command."},
    {661, "The device .INF file is missing a command."},
    {662, "Attempted to set a macro not listed in device .INF file section."},
    {663, "The media .INI file refers to an unknown device type."},
    {664, "Cannot allocate memory."},
    {665, "The port is not configured for remote access."},
    {666, "Your modem or other connection device is not functioning."},
    {667, "Cannot read the media .INI file."},
    {668, "The connection was dropped."},
    {669, "The usage parameter in the media .ini file is not valid."},
    {670, "Cannot read the section name from the media .INI file."},
    {671, "Cannot read the device type from the media .INI file."},
    {672, "Cannot read the device name from the media .INI file."},
    {673, "Cannot read the usage from the media .INI file."},
    {674, "The system was unable to read the maximum carrier connection speed from the media .INI file."},
    {675, "Cannot read the usage from the media .INI file."},
    {676, "The line is busy."},
    {677, "A person answered instead of a modem."},
    {678, "There is no answer."},
    {679, "Cannot detect carrier."},
    {680, "There is no dial tone."},
    {681, "The modem (or other connecting device) reported a general error."},
    {682, "ERROR_WRITING_SECTIONNAME"},
    {683, "ERROR_WRITING_DEVICETYPE"},
    {684, "ERROR_WRITING_DEVICENAME"},
    {685, "ERROR_WRITING_MAXCONNECTBPS"},
    {686, "ERROR_WRITING_MAXCARRIERBPS"},
    {687, "ERROR_WRITING_USAGE"},
    {688, "ERROR_WRITING_DEFAULTOFF"},
    {689, "ERROR_READING_DEFAULTOFF"},
    {690, "ERROR_EMPTY_INI_FILE"},
    {691, "Access denied because username and/or password is invalid on the domain."},
    {692, "A hardware failure has occurred in the port or attached device"},
    {693, "ERROR_NOT_BINARY_MACRO"},
    {694, "ERROR_DCB_NOT_FOUND"},
    {695, "ERROR_STATE_MACHINES_NOT_STARTED"},
    {696, "ERROR_STATE_MACHINES_ALREADY_STARTED"},
    {697, "ERROR_PARTIAL_RESPONSE_LOOPING"},
    {698, "A response key name in the device .INF file is not in the expected format."},
    {699, "The device response caused a buffer overflow."},
    {700, "The expanded command in the device .INF file is too long."},
    {701, "The device moved to a connection speed that is not supported by the COM driver."},
    {702, "Device response received when none expected."},
    {703, "ERROR_INTERACTIVE_MODE"},
    {704, "ERROR_BAD_CALLBACK_NUMB"},
    {705, "ERROR_INVALID_AUTH_STATE"},
    {706, "ERROR_WRITING_INITBPS"},
    {707, "An X.25 diagnostic indication was received."},
    {708, "The specified account has expired."},
    {709, "An error occurred while attempting to change the password on the domain."},
    {710, "Serial overrun errors were detected while communicating with your modem."},
    {711, "RasMan initialization failure. Check the event log."},
    {712, "The two-way port is initializing. Wait a few seconds and redial."},
    {713, "No active ISDN lines are available."},
    {714, "No ISDN channels are available to make the call."},
    {715, "Too many errors occurred because of poor phone line quality."},
    {716, "The remote access IP configuration is unusable."},
    {717, "No IP addresses are available in the static pool of remote access IP addresses."},
    {718, "Timed out waiting for a valid response from the remote PPP peer."},
    {719, "The connection was terminated by the remote computer."},
    {720, "No PPP control protocols are configured."},
    {721, "The remote PPP peer is not responding."},
    {722, "The PPP packet is not valid."},
    {723, "The phone number, including the prefix and suffix, is too long."},
    {724, "The IPX protocol cannot dial out on the modem (or other connecting device) because this computer is not configured for dialing out (it is an IPX router)."},
    {725, "The IPX protocol cannot dial in on the modem (or other connecting device) because this computer is not configured for dialing in (the IPX router is not installed)."},
    {726, "The IPX protocol cannot be used for dial-out on more than one port at a time."},
    {727, "Cannot access TCPCFG.DLL."},
    {728, "Cannot find an IP adapter bound to remote access."},
    {729, "SLIP cannot be used unless the IP protocol is installed."},
    {730, "Computer registration is not complete."},
    {731, "The specified protocol is not configured."},
    {732, "The PPP negotiation is not converging."},
    {733, "The PPP control protocol for the specified network protocol is not available on the server."},
    {734, "The PPP link control protocol was terminated."},
    {735, "The requested address was rejected by the server."},
    {736, "The remote computer terminated the control protocol."},
    {737, "Loopback detected."},
    {738, "The server did not assign an address."},
    {739, "The remote server cannot use the Windows NT encrypted password."},
    {740, "The TAPI devices configured for remote access failed to initialize or were not installed correctly."},
    {741, "The local computer does not support encryption."},
    {742, "The remote server does not support encryption."},
    {743, "The remote computer requires data encryption."},
    {744, "The system cannot use the IPX network number assigned by the remote computer. Additional information is provided in the event log."},
    {745, "ERROR_INVALID_SMM"},
    {746, "ERROR_SMM_UNINITIALIZED"},
    {747, "ERROR_NO_MAC_FOR_PORT"},
    {748, "ERROR_SMM_TIMEOUT"},
    {749, "ERROR_BAD_PHONE_NUMBER"},
    {750, "ERROR_WRONG_MODULE"},
    {751, "Invalid callback number.  Only the characters 0 to 9, T, P, W, (, , -, @, and space are allowed in the number."},
    {752, "A syntax error was encountered while processing a script."},
};

// System error numbers a dial-up call may answer besides its own (600 and above).
constexpr DialText kSystemErrorTexts[] = {
    {6, "The handle is invalid."},
};

constexpr long kFirstDialError = 600;

std::string lookUp(const DialText* first, const DialText* last, long number)
{
    for (const DialText* t = first; t != last; ++t)
        if (t->number == number)
            return t->text;
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%ld] (no description available)", number);
    return buf;
}

} // namespace

std::string dialText(long number)
{
    return lookUp(std::begin(kDialTexts), std::end(kDialTexts), number);
}

std::string dialErrorText(long error)
{
    // An error's text is kept in a buffer of 150 characters with its end: two descriptions are
    // longer and are cut there, as every caller shows them.
    constexpr std::size_t kErrorTextWidth = 150;
    std::string text = error >= kFirstDialError
        ? dialText(error)
        : lookUp(std::begin(kSystemErrorTexts), std::end(kSystemErrorTexts), error);
    if (text.size() > kErrorTextWidth - 1)
        text.resize(kErrorTextWidth - 1);
    return text;
}

} // namespace netdial
