/*
 * Writes the changes of a settings record as commands into a message that it holds by reference
 * and does not own. Each command is opened, filled and closed before the next begins. The change
 * state of a location selects its command, and adding and modifying share one writer.
 */
#include "dataprotocol/ZRIAnywhereCommands.h"

#include "dataprotocol/ZRIModifyServices.h"

void CZRIAnywhereCommands::CreateVYModifyRequest(const CServiceVYConfig &record)
{
    XmlNode command = m_message.OpenCommand(kSettingsRequest);
    m_message.AddFlag(command, "alertAllLocationsForClickToDialCalls", record.IsActive());
    m_message.CloseCommand(command);

    for (const auto &[number, filed] : record.GetLocations()) {
        if (number.empty())
            continue;
        // Works on a copy because the record is const and the number it is filed by must replace
        // whatever phoneNumber the entry holds.
        SVYLocation location = filed;
        location.phoneNumber = number;
        switch (location.changeState) {
        case SVYLocation::ADDED:
            CreateVYAddPhoneNumberRequest(location);
            break;
        case SVYLocation::MODIFIED:
            CreateVYModifyPhoneNumberRequest(location);
            break;
        case SVYLocation::DELETED:
            CreateVYDeletePhoneNumberRequest(location);
            break;
        // A location in any other state produces no command.
        default:
            break;
        }
    }
}

void CZRIAnywhereCommands::CreateVYAddPhoneNumberRequest(const SVYLocation &location)
{
    WriteLocationCommand(kAddRequest, location, false);
}

void CZRIAnywhereCommands::CreateVYModifyPhoneNumberRequest(const SVYLocation &location)
{
    WriteLocationCommand(kModifyRequest, location, true);
}

void CZRIAnywhereCommands::CreateVYDeletePhoneNumberRequest(const SVYLocation &location)
{
    XmlNode command = m_message.OpenCommand(kDeleteRequest);
    // The number alone identifies the location to delete; its other fields are not sent.
    m_message.AddValue(command, "phoneNumber", location.phoneNumber);
    m_message.CloseCommand(command);
}

void CZRIAnywhereCommands::WriteLocationCommand(const char *request, const SVYLocation &location,
                                                bool withNewNumber)
{
    XmlNode command = m_message.OpenCommand(request);
    m_message.AddValue(command, "phoneNumber", location.phoneNumber);
    // An added location passes false, so a newPhoneNumber left in it is not written. The
    // phoneNumber above stays the old one when a location is renumbered.
    if (withNewNumber)
        m_message.AddValueIfSet(command, "newPhoneNumber", location.newPhoneNumber);
    m_message.AddValueIfSet(command, "description", location.description);
    m_message.AddFlag(command, "isActive", location.isActive);
    m_message.AddValueIfSet(command, "outboundAlternateNumber", location.outboundAlternateNumber);
    m_message.AddFlag(command, "calvoraCallControl", location.calvoraCallControl);
    m_message.AddFlag(command, "useDiversionInhibitor", location.useDiversionInhibitor);
    m_message.AddFlag(command, "answerConfirmationRequired", location.answerConfirmationRequired);
    m_message.CloseCommand(command);
}
