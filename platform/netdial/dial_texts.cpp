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
    {612, "The route is not allocated."},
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
    {627, "Cannot find key."},
    {628, "The port was disconnected."},
    {629, "The port was disconnected by the remote machine."},
    {630, "The port was disconnected due to hardware failure."},
    {631, "The port was disconnected by the user."},
    {632, "The structure size is incorrect."},
    {633, "The port is already in use or is not configured for Remote Access dialout."},
    {635, "Unknown error."},
    {636, "The wrong device is attached to the port."},
    {638, "The request has timed out."},
    {645, "Internal authentication error."},
    {646, "The account is not permitted to log on at this time of day."},
    {647, "The account is disabled."},
    {648, "The password has expired."},
    {676, "The line is busy."},
    {677, "A person answered instead of a modem."},
    {678, "There is no answer."},
    {679, "Cannot detect carrier."},
    {680, "There is no dial tone."},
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
    {693, "ERROR_NOT_BINARY_MACRO"},
    {694, "ERROR_DCB_NOT_FOUND"},
    {695, "ERROR_STATE_MACHINES_NOT_STARTED"},
    {696, "ERROR_STATE_MACHINES_ALREADY_STARTED"},
    {697, "ERROR_PARTIAL_RESPONSE_LOOPING"},
    {703, "ERROR_INTERACTIVE_MODE"},
    {704, "ERROR_BAD_CALLBACK_NUMB"},
    {705, "ERROR_INVALID_AUTH_STATE"},
    {706, "ERROR_WRITING_INITBPS"},
    {718, "Timed out waiting for a valid response from the remote PPP peer."},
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
    if (error >= kFirstDialError)
        return dialText(error);
    return lookUp(std::begin(kSystemErrorTexts), std::end(kSystemErrorTexts), error);
}

} // namespace netdial
