<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>BusScanDialog</name>
    <message>
        <source>Scan bus</source>
        <translation>Scan bus</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Serial Number</translation>
    </message>
    <message>
        <source>in the list already</source>
        <translation>in the list already</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Scanning %1: address %2 of %3</source>
        <translation>Scanning %1: address %2 of %3</translation>
    </message>
    <message>
        <source>Choose the port and press Scan.</source>
        <translation>Choose the port and press Scan.</translation>
    </message>
    <message>
        <source>Loggers that answered on %1: %2</source>
        <translation>Loggers that answered on %1: %2</translation>
    </message>
    <message>
        <source>Scan cancelled at address %1. Loggers that answered before: %2</source>
        <translation>Scan cancelled at address %1. Loggers that answered before: %2</translation>
    </message>
</context>
<context>
    <name>ChartTab</name>
    <message>
        <source>Choose a device, then tick one or more of its tags.</source>
        <translation>Choose a device, then tick one or more of its tags.</translation>
    </message>
    <message>
        <source>Draw</source>
        <translation>Draw</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Show the whole interval again (Home)</source>
        <translation>Show the whole interval again (Home)</translation>
    </message>
    <message>
        <source>Save as PNG</source>
        <translation>Save as PNG</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Date Interval</source>
        <translation>Date Interval</translation>
    </message>
    <message>
        <source>Tick the tags to draw</source>
        <translation>Tick the tags to draw</translation>
    </message>
    <message>
        <source>The device list could not be read: %1</source>
        <translation>The device list could not be read: %1</translation>
    </message>
    <message>
        <source>Tag %1</source>
        <translation>Tag %1</translation>
    </message>
    <message>
        <source>The tags could not be read: %1</source>
        <translation>The tags could not be read: %1</translation>
    </message>
    <message>
        <source>Tick one or more tags to draw them.</source>
        <translation>Tick one or more tags to draw them.</translation>
    </message>
    <message>
        <source>This device has no tags yet: run a download first.</source>
        <translation>This device has no tags yet: run a download first.</translation>
    </message>
    <message>
        <source>No records for this tag in this interval</source>
        <translation>No records for this tag in this interval</translation>
    </message>
    <message>
        <source>The records could not be read: %1</source>
        <translation>The records could not be read: %1</translation>
    </message>
    <message>
        <source>%1 (no records)</source>
        <translation>%1 (no records)</translation>
    </message>
    <message>
        <source>The picture could not be saved to %1: %2</source>
        <translation>The picture could not be saved to %1: %2</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
</context>
<context>
    <name>DataGridModel</name>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>Tag ID</source>
        <translation>Tag ID</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Cloud</source>
        <translation>Cloud</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>Alert</translation>
    </message>
    <message>
        <source>Cloud Try Count</source>
        <translation>Cloud Try Count</translation>
    </message>
    <message>
        <source>Memory Address</source>
        <translation>Memory Address</translation>
    </message>
    <message>
        <source>Gönderilmedi</source>
        <translation>Not sent</translation>
    </message>
    <message>
        <source>Gönderildi</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>Hata! Gönderilemedi</source>
        <translation>Error! Could not be sent</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Device</translation>
    </message>
</context>
<context>
    <name>DownloadSchedule</name>
    <message>
        <source>Next download at %1</source>
        <translation>Next download at %1</translation>
    </message>
</context>
<context>
    <name>LogView</name>
    <message>
        <source>Temizle</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Kopyala</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Log.Txt Kaydet</source>
        <translation>Save to Log.Txt</translation>
    </message>
    <message>
        <source>Haberleşme Detayını Göster</source>
        <translation>Show Communication Details</translation>
    </message>
    <message>
        <source>Log Göster</source>
        <translation>Show Log</translation>
    </message>
    <message>
        <source>The log is off: right-click here and choose &quot;%1&quot; to show the lines of the next runs.</source>
        <translation>The log is off: right-click here and choose &quot;%1&quot; to show the lines of the next runs.</translation>
    </message>
</context>
<context>
    <name>LoggerEntryDialog</name>
    <message>
        <source>Logger</source>
        <translation>Logger</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Choose the port.</source>
        <translation>Choose the port.</translation>
    </message>
    <message>
        <source>This port and address are in the list already.</source>
        <translation>This port and address are in the list already.</translation>
    </message>
    <message>
        <source>This logger is in the list already as %1, address %2: both names lead to %3.</source>
        <translation>This logger is in the list already as %1, address %2: both names lead to %3.</translation>
    </message>
    <message>
        <source>%1 names no port of this system (there is no %2 now); the logger is added all the same.</source>
        <translation>%1 names no port of this system (there is no %2 now); the logger is added all the same.</translation>
    </message>
</context>
<context>
    <name>LoggerListEditor</name>
    <message>
        <source>Loggers</source>
        <translation>Loggers</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Add…</source>
        <translation>Add…</translation>
    </message>
    <message>
        <source>Edit…</source>
        <translation>Edit…</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Scan bus…</source>
        <translation>Scan bus…</translation>
    </message>
    <message>
        <source>None listed: the one logger of Com Port, Device Model and Device Modbus Address is downloaded. It stays, as logger 1, when others are added.</source>
        <translation>None listed: the one logger of Com Port, Device Model and Device Modbus Address is downloaded. It stays, as logger 1, when others are added.</translation>
    </message>
</context>
<context>
    <name>LoggerPanel</name>
    <message>
        <source>Loggers</source>
        <translation>Loggers</translation>
    </message>
    <message>
        <source>Download this logger</source>
        <translation>Download this logger</translation>
    </message>
</context>
<context>
    <name>LoggerTableModel</name>
    <message>
        <source>No.</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Last Outcome</source>
        <translation>Last Outcome</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Time</translation>
    </message>
</context>
<context>
    <name>Outcomes</name>
    <message>
        <source>Forwarded %1 records to MQTT broker %2.</source>
        <translation>Forwarded %1 records to MQTT broker %2.</translation>
    </message>
    <message>
        <source>No records wait for MQTT broker %1.</source>
        <translation>No records wait for MQTT broker %1.</translation>
    </message>
    <message>
        <source>Forwarding to MQTT broker %1 stopped: %2 records forwarded, %3 left for the next run.</source>
        <translation>Forwarding to MQTT broker %1 stopped: %2 records forwarded, %3 left for the next run.</translation>
    </message>
    <message>
        <source>No MQTT broker is set (url in section MQTT).</source>
        <translation>No MQTT broker is set (url in section MQTT).</translation>
    </message>
    <message>
        <source>The MQTT url &quot;%1&quot; (url in section MQTT) is not mqtt://host:port or mqtts://host:port.</source>
        <translation>The MQTT url &quot;%1&quot; (url in section MQTT) is not mqtt://host:port or mqtts://host:port.</translation>
    </message>
    <message>
        <source>The MQTT client could not be created.</source>
        <translation>The MQTT client could not be created.</translation>
    </message>
    <message>
        <source>TLS for MQTT broker %1 could not be set up: %2.</source>
        <translation>TLS for MQTT broker %1 could not be set up: %2.</translation>
    </message>
    <message>
        <source>The CA file %1 for MQTT broker %2 cannot be read.</source>
        <translation>The CA file %1 for MQTT broker %2 cannot be read.</translation>
    </message>
    <message>
        <source>Could not connect to MQTT broker %1: %2.</source>
        <translation>Could not connect to MQTT broker %1: %2.</translation>
    </message>
    <message>
        <source>The TLS connection to MQTT broker %1 failed: %2.</source>
        <translation>The TLS connection to MQTT broker %1 failed: %2.</translation>
    </message>
    <message>
        <source>The name of MQTT broker %1 could not be resolved.</source>
        <translation>The name of MQTT broker %1 could not be resolved.</translation>
    </message>
    <message>
        <source>The connection to MQTT broker %1 was lost (%2).</source>
        <translation>The connection to MQTT broker %1 was lost (%2).</translation>
    </message>
    <message>
        <source>MQTT broker %1 did not answer within %2 seconds.</source>
        <translation>MQTT broker %1 did not answer within %2 seconds.</translation>
    </message>
    <message>
        <source>MQTT broker %1 refused the connection: it needs a user name and password.</source>
        <translation>MQTT broker %1 refused the connection: it needs a user name and password.</translation>
    </message>
    <message>
        <source>MQTT broker %1 refused the user name or password.</source>
        <translation>MQTT broker %1 refused the user name or password.</translation>
    </message>
    <message>
        <source>MQTT broker %1 refused the connection: %2.</source>
        <translation>MQTT broker %1 refused the connection: %2.</translation>
    </message>
    <message>
        <source>MQTT broker %1 cannot take topic &quot;%2&quot;: %3.</source>
        <translation>MQTT broker %1 cannot take topic &quot;%2&quot;: %3.</translation>
    </message>
    <message>
        <source>MQTT broker %1 refused the record for topic &quot;%2&quot;: %3 (reason code 0x%4).</source>
        <translation>MQTT broker %1 refused the record for topic &quot;%2&quot;: %3 (reason code 0x%4).</translation>
    </message>
    <message>
        <source>MQTT broker %1 acknowledged nothing for %2 seconds.</source>
        <translation>MQTT broker %1 acknowledged nothing for %2 seconds.</translation>
    </message>
    <message>
        <source>Another collector is forwarding to MQTT broker %1 from this database now.</source>
        <translation>Another collector is forwarding to MQTT broker %1 from this database now.</translation>
    </message>
    <message>
        <source>The database could not be asked for MQTT broker %1: %2</source>
        <translation>The database could not be asked for MQTT broker %1: %2</translation>
    </message>
    <message>
        <source>The mark of MQTT broker %1 could not be read: %2</source>
        <translation>The mark of MQTT broker %1 could not be read: %2</translation>
    </message>
    <message>
        <source>The mark of MQTT broker %1 could not be stored: %2</source>
        <translation>The mark of MQTT broker %1 could not be stored: %2</translation>
    </message>
    <message>
        <source>The records for MQTT broker %1 could not be counted: %2</source>
        <translation>The records for MQTT broker %1 could not be counted: %2</translation>
    </message>
    <message>
        <source>The records for MQTT broker %1 could not be read: %2</source>
        <translation>The records for MQTT broker %1 could not be read: %2</translation>
    </message>
    <message>
        <source>%1 records forwarded, %2 left for the next run.</source>
        <translation>%1 records forwarded, %2 left for the next run.</translation>
    </message>
    <message>
        <source>Forwarding to MQTT: %1 of %2</source>
        <translation>Forwarding to MQTT: %1 of %2</translation>
    </message>
    <message>
        <source>another run</source>
        <translation>another run</translation>
    </message>
    <message>
        <source>Waiting for %1</source>
        <translation>Waiting for %1</translation>
    </message>
    <message>
        <source>Cannot run: %1</source>
        <translation>Cannot run: %1</translation>
    </message>
    <message>
        <source>Another run uses the port and the database: %1</source>
        <translation>Another run uses the port and the database: %1</translation>
    </message>
    <message>
        <source>it has just ended, try again</source>
        <translation>it has just ended, try again</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>host unreachable</source>
        <translation>host unreachable</translation>
    </message>
    <message>
        <source>no such host</source>
        <translation>no such host</translation>
    </message>
    <message>
        <source>TLS handshake failed</source>
        <translation>TLS handshake failed</translation>
    </message>
    <message>
        <source>certificate not accepted</source>
        <translation>certificate not accepted</translation>
    </message>
    <message>
        <source>Sending to cloud stopped: cloud server %1 could not be reached (%2) on %3 records in a row; %4 records were not tried.</source>
        <translation>Sending to cloud stopped: cloud server %1 could not be reached (%2) on %3 records in a row; %4 records were not tried.</translation>
    </message>
</context>
<context>
    <name>ReportTexts</name>
    <message>
        <source>Connecting...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>Reading data...</source>
        <translation>Reading data...</translation>
    </message>
    <message>
        <source>Read Count: %1 Saved Count: %2   (%3 mn. %4 sc.)</source>
        <translation>Read Count: %1 Saved Count: %2   (%3 mn. %4 sc.)</translation>
    </message>
    <message>
        <source>Reached records downloaded on %1</source>
        <translation>Reached records downloaded on %1</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Records may have been overwritten before they were read, between %1 and %2</source>
        <translation>Records may have been overwritten before they were read, between %1 and %2</translation>
    </message>
    <message>
        <source>Device is not in the database</source>
        <translation>Device is not in the database</translation>
    </message>
    <message>
        <source>No Connection</source>
        <translation>No Connection</translation>
    </message>
    <message>
        <source>Connection Error</source>
        <translation>Connection Error</translation>
    </message>
    <message>
        <source>Serial Port Connection Error</source>
        <translation>Serial Port Connection Error</translation>
    </message>
    <message>
        <source>Cannot read device name</source>
        <translation>Cannot read device name</translation>
    </message>
    <message>
        <source>Cannot read serial number</source>
        <translation>Cannot read serial number</translation>
    </message>
    <message>
        <source>Serial Number is empty</source>
        <translation>Serial Number is empty</translation>
    </message>
    <message>
        <source>Serial number is empty</source>
        <translation>Serial number is empty</translation>
    </message>
    <message>
        <source>Cannot read tag name</source>
        <translation>Cannot read tag name</translation>
    </message>
    <message>
        <source>Tag could not be saved: %1. Tag Name: %2</source>
        <translation>Tag could not be saved: %1. Tag Name: %2</translation>
    </message>
    <message>
        <source>Device Capacity</source>
        <translation>Device Capacity</translation>
    </message>
    <message>
        <source>Reading Device Capacity Error</source>
        <translation>Reading Device Capacity Error</translation>
    </message>
    <message>
        <source>Reading latest memory address</source>
        <translation>Reading latest memory address</translation>
    </message>
    <message>
        <source>Cannot read latest memory address</source>
        <translation>Cannot read latest memory address</translation>
    </message>
    <message>
        <source>Writing cloud status error</source>
        <translation>Writing cloud status error</translation>
    </message>
    <message>
        <source>Cannot write start of read address</source>
        <translation>Cannot write start of read address</translation>
    </message>
    <message>
        <source>Reading data error</source>
        <translation>Reading data error</translation>
    </message>
    <message>
        <source>Device is not in the database, its data cannot be shown</source>
        <translation>Device is not in the database, its data cannot be shown</translation>
    </message>
    <message>
        <source>Completed: read %1, saved %2</source>
        <translation>Completed: read %1, saved %2</translation>
    </message>
    <message>
        <source>Stopped: read %1, saved %2</source>
        <translation>Stopped: read %1, saved %2</translation>
    </message>
    <message>
        <source>Incomplete: %1 records not saved</source>
        <translation>Incomplete: %1 records not saved</translation>
    </message>
    <message>
        <source>Incomplete: a record may have been lost on the line; read %1, saved %2</source>
        <translation>Incomplete: a record may have been lost on the line; read %1, saved %2</translation>
    </message>
    <message>
        <source>Incomplete: read %1, saved %2, %3 could not be saved</source>
        <translation>Incomplete: read %1, saved %2, %3 could not be saved</translation>
    </message>
    <message>
        <source>Reached records downloaded on %1: read %2, saved %3</source>
        <translation>Reached records downloaded on %1: read %2, saved %3</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Failed: %1</translation>
    </message>
    <message>
        <source>Skipped: %1</source>
        <translation>Skipped: %1</translation>
    </message>
    <message>
        <source>the run was stopped before its turn</source>
        <translation>the run was stopped before its turn</translation>
    </message>
    <message>
        <source>failed %1 runs in a row, tried every %2th run</source>
        <translation>failed %1 runs in a row, tried every %2th run</translation>
    </message>
    <message>
        <source>Loggers: %1 of %2 completed</source>
        <translation>Loggers: %1 of %2 completed</translation>
    </message>
    <message>
        <source>Loggers: %1 of %2 completed; failed: %3</source>
        <translation>Loggers: %1 of %2 completed; failed: %3</translation>
    </message>
    <message>
        <source>Sending to cloud %1/%2 Success: %3  Errors: %4</source>
        <translation>Sending to cloud %1/%2 Success: %3  Errors: %4</translation>
    </message>
    <message>
        <source>Sending to cloud stopped after %1 of %2 records. Success: %3  Errors: %4</source>
        <translation>Sending to cloud stopped after %1 of %2 records. Success: %3  Errors: %4</translation>
    </message>
    <message>
        <source>Skipped %1 record already sent to the cloud (setting &quot;Don&apos;t receive data from device that sended to cloud&quot;)</source>
        <translation>Skipped %1 record already sent to the cloud (setting &quot;Don&apos;t receive data from device that sended to cloud&quot;)</translation>
    </message>
    <message>
        <source>Skipped %1 records already sent to the cloud (setting &quot;Don&apos;t receive data from device that sended to cloud&quot;)</source>
        <translation>Skipped %1 records already sent to the cloud (setting &quot;Don&apos;t receive data from device that sended to cloud&quot;)</translation>
    </message>
    <message>
        <source>A logger at address %1 answered; the settings say %2: set the Modbus address to the logger&apos;s</source>
        <translation>A logger at address %1 answered; the settings say %2: set the Modbus address to the logger&apos;s</translation>
    </message>
    <message>
        <source>Loggers at addresses %1 answered; the settings say %2: set the Modbus address to the logger&apos;s</source>
        <translation>Loggers at addresses %1 answered; the settings say %2: set the Modbus address to the logger&apos;s</translation>
    </message>
    <message>
        <source>No reply came from address %1 on %2: check the Modbus address, the baud rate (%3) and parity (%4) against the logger&apos;s, the wiring and the adapter</source>
        <translation>No reply came from address %1 on %2: check the Modbus address, the baud rate (%3) and parity (%4) against the logger&apos;s, the wiring and the adapter</translation>
    </message>
    <message>
        <source>Only garbled replies came on %1: check the baud rate (%2) and parity (%3) against the logger&apos;s, and the wiring</source>
        <translation>Only garbled replies came on %1: check the baud rate (%2) and parity (%3) against the logger&apos;s, and the wiring</translation>
    </message>
    <message>
        <source>Check the device model in the settings (%1): the %2 keeps its serial number in another register</source>
        <translation>Check the device model in the settings (%1): the %2 keeps its serial number in another register</translation>
    </message>
    <message>
        <source>none</source>
        <translation>none</translation>
    </message>
    <message>
        <source>even</source>
        <translation>even</translation>
    </message>
    <message>
        <source>odd</source>
        <translation>odd</translation>
    </message>
    <message>
        <source>space</source>
        <translation>space</translation>
    </message>
    <message>
        <source>mark</source>
        <translation>mark</translation>
    </message>
    <message>
        <source>Stopped: read %1, saved %2, %3 could not be saved</source>
        <translation>Stopped: read %1, saved %2, %3 could not be saved</translation>
    </message>
    <message>
        <source>Serial number %1 is reported by logger %2 (%3) too: nothing of this logger is stored</source>
        <translation>Serial number %1 is reported by logger %2 (%3) too: nothing of this logger is stored</translation>
    </message>
    <message>
        <source>Serial number %1 belongs to logger %2 (%3), which reported it before: nothing of this logger is stored</source>
        <translation>Serial number %1 belongs to logger %2 (%3), which reported it before: nothing of this logger is stored</translation>
    </message>
    <message>
        <source>Loggers stopped: %1 of %2 completed</source>
        <translation>Loggers stopped: %1 of %2 completed</translation>
    </message>
    <message>
        <source>Loggers stopped: %1 of %2 completed; failed: %3</source>
        <translation>Loggers stopped: %1 of %2 completed; failed: %3</translation>
    </message>
    <message>
        <source>Left out of the list: entry %1</source>
        <translation>Left out of the list: entry %1</translation>
    </message>
    <message>
        <source>Left out of the list: entries %1</source>
        <translation>Left out of the list: entries %1</translation>
    </message>
    <message>
        <source>Entry %1 of the list is left out: it has no port</source>
        <translation>Entry %1 of the list is left out: it has no port</translation>
    </message>
    <message>
        <source>Entry %1 of the list is left out: its address &quot;%2&quot; is not a whole number from %3 to %4</source>
        <translation>Entry %1 of the list is left out: its address &quot;%2&quot; is not a whole number from %3 to %4</translation>
    </message>
    <message>
        <source>Entry %1 of the list is left out: its model &quot;%2&quot; is neither VR30 nor VR31</source>
        <translation>Entry %1 of the list is left out: its model &quot;%2&quot; is neither VR30 nor VR31</translation>
    </message>
    <message>
        <source>Entry %1 of the list is left out: it lies beyond the list&apos;s count, %2</source>
        <translation>Entry %1 of the list is left out: it lies beyond the list&apos;s count, %2</translation>
    </message>
    <message>
        <source>Entry %1 of the list is left out: a list holds at most %2 loggers</source>
        <translation>Entry %1 of the list is left out: a list holds at most %2 loggers</translation>
    </message>
    <message>
        <source>The list has no count: its %1 numbered entries are taken</source>
        <translation>The list has no count: its %1 numbered entries are taken</translation>
    </message>
    <message>
        <source>The list&apos;s count &quot;%1&quot; is not a whole number: its %2 numbered entries are taken</source>
        <translation>The list&apos;s count &quot;%1&quot; is not a whole number: its %2 numbered entries are taken</translation>
    </message>
    <message>
        <source>The list&apos;s count %1 is above the %2 loggers a list holds: its %3 numbered entries are taken</source>
        <translation>The list&apos;s count %1 is above the %2 loggers a list holds: its %3 numbered entries are taken</translation>
    </message>
    <message>
        <source>The list&apos;s count is %1, but its entries end at %2</source>
        <translation>The list&apos;s count is %1, but its entries end at %2</translation>
    </message>
    <message>
        <source>%1 cannot be opened: %2</source>
        <translation>%1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>%1 is in use by another program. Close it, or end that download, and try again.</source>
        <translation>%1 is in use by another program. Close it, or end that download, and try again.</translation>
    </message>
    <message>
        <source>%1 is in use by another program (process %2). Close it, or end that download, and try again.</source>
        <translation>%1 is in use by another program (process %2). Close it, or end that download, and try again.</translation>
    </message>
    <message>
        <source>%1 is in use by another program (process %2, %3). Close it, or end that download, and try again.</source>
        <translation>%1 is in use by another program (process %2, %3). Close it, or end that download, and try again.</translation>
    </message>
    <message>
        <source>You have no access to %1. On Linux the device belongs to the group &quot;%2&quot;: add your user to it with sudo usermod -aG %2 $USER then log out and in again.</source>
        <translation>You have no access to %1. On Linux the device belongs to the group &quot;%2&quot;: add your user to it with sudo usermod -aG %2 $USER then log out and in again.</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>No such file or directory</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Device or resource busy</translation>
    </message>
    <message>
        <source>No such device</source>
        <translation>No such device</translation>
    </message>
    <message>
        <source>Inappropriate ioctl for device</source>
        <translation>Inappropriate ioctl for device</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Input/output error</translation>
    </message>
</context>
<context>
    <name>StatusBar</name>
    <message>
        <source>Connected</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Disconnected</translation>
    </message>
</context>
<context>
    <name>TfMain</name>
    <message>
        <source>VR30 Collector</source>
        <translation>VR30 Collector</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Yenile, Cihaza göre ayar listesini oluşturur</source>
        <translation>Download the logger&apos;s records</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Daha önce kaydedilmiş ayarları dosyadan açar</source>
        <translation>Stop the download</translation>
    </message>
    <message>
        <source>Send to Cloud</source>
        <translation>Send to Cloud</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>Cihaz</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Seri No</source>
        <translation>Serial No</translation>
    </message>
    <message>
        <source>Son Bağlantı</source>
        <translation>Last Connection</translation>
    </message>
    <message>
        <source>Show the device</source>
        <translation>Show the device</translation>
    </message>
    <message>
        <source>Save the cloud device ID</source>
        <translation>Save the cloud device ID</translation>
    </message>
    <message>
        <source>Delete Device Data</source>
        <translation>Delete Device Data</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Serial Number</translation>
    </message>
    <message>
        <source>Last Connection</source>
        <translation>Last Connection</translation>
    </message>
    <message>
        <source>Cloud Device ID</source>
        <translation>Cloud Device ID</translation>
    </message>
    <message>
        <source>Parametre</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>PID</source>
        <translation>PID</translation>
    </message>
    <message>
        <source>Dont show data; sended to cloud</source>
        <translation>Don&apos;t show records already sent to the cloud</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Excel</source>
        <translation>Excel</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>Record Count</source>
        <translation>Record Count</translation>
    </message>
    <message>
        <source>Date Interval</source>
        <translation>Date Interval</translation>
    </message>
    <message>
        <source>Excele Aktar</source>
        <translation>Export to Excel</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>Device ID</translation>
    </message>
    <message>
        <source>Tag ID</source>
        <translation>Tag ID</translation>
    </message>
    <message>
        <source>Tag Caption</source>
        <translation>Tag Caption</translation>
    </message>
    <message>
        <source>Kayıt sayısı: %1</source>
        <translation>Record count: %1</translation>
    </message>
    <message>
        <source>Are you sure to delete the device data</source>
        <translation>Are you sure you want to delete the device&apos;s data?</translation>
    </message>
    <message>
        <source>deleting the device&apos;s records</source>
        <translation>deleting the device&apos;s records</translation>
    </message>
    <message>
        <source>deleting the device&apos;s tags</source>
        <translation>deleting the device&apos;s tags</translation>
    </message>
    <message>
        <source>forgetting its downloads</source>
        <translation>forgetting its downloads</translation>
    </message>
    <message>
        <source>deleting the device</source>
        <translation>deleting the device</translation>
    </message>
    <message>
        <source>clearing the log table</source>
        <translation>clearing the log table</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Completed</translation>
    </message>
    <message>
        <source>Not completed: %1 failed.</source>
        <translation>Not completed: %1 failed.</translation>
    </message>
    <message>
        <source>Kaydedilecek Dosya</source>
        <translation>File to Save</translation>
    </message>
    <message>
        <source>Excel (*.xls)</source>
        <translation>Excel (*.xls)</translation>
    </message>
    <message>
        <source>Chart</source>
        <translation>Chart</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Device: %1</source>
        <translation>Device: %1</translation>
    </message>
    <message>
        <source>All devices</source>
        <translation>All devices</translation>
    </message>
    <message>
        <source>CSV, UTF-8 (*.csv)</source>
        <translation>CSV, UTF-8 (*.csv)</translation>
    </message>
    <message>
        <source>CSV, one column per tag (*.csv)</source>
        <translation>CSV, one column per tag (*.csv)</translation>
    </message>
    <message>
        <source>Exported %1 rows to %2</source>
        <translation>Exported %1 rows to %2</translation>
    </message>
    <message>
        <source>Press Filter first: the table holds the records the filters select.</source>
        <translation>Press Filter first: the table holds the records the filters select.</translation>
    </message>
</context>
<context>
    <name>TfSettings</name>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Serial Port</source>
        <translation>Serial Port</translation>
    </message>
    <message>
        <source>Cloud Settings</source>
        <translation>Cloud Settings</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>Device Model</source>
        <translation>Device Model</translation>
    </message>
    <message>
        <source>Com Port</source>
        <translation>Com Port</translation>
    </message>
    <message>
        <source>Scan serial ports</source>
        <translation>Scan serial ports</translation>
    </message>
    <message>
        <source>Baudrate</source>
        <translation>Baudrate</translation>
    </message>
    <message>
        <source>Data Bit</source>
        <translation>Data Bit</translation>
    </message>
    <message>
        <source>Parity</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>Stop Bit</source>
        <translation>Stop Bit</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>1 Stop</source>
        <translation>1 Stop</translation>
    </message>
    <message>
        <source>1.5 Stop</source>
        <translation>1.5 Stop</translation>
    </message>
    <message>
        <source>2 Stop</source>
        <translation>2 Stop</translation>
    </message>
    <message>
        <source>Cloud API Url</source>
        <translation>Cloud API Url</translation>
    </message>
    <message>
        <source>Company ID</source>
        <translation>Company ID</translation>
    </message>
    <message>
        <source>API Password</source>
        <translation>API Password</translation>
    </message>
    <message>
        <source>API Type</source>
        <translation>API Type</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>Timeout</translation>
    </message>
    <message>
        <source>Device Modbus Address</source>
        <translation>Device Modbus Address</translation>
    </message>
    <message>
        <source>Download every</source>
        <translation>Download every</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>minutes</translation>
    </message>
    <message>
        <source>Don&apos;t receive data from device that sended to cloud</source>
        <translation>Don&apos;t receive records the logger has already sent to the cloud</translation>
    </message>
    <message>
        <source>Read the whole memory at every download</source>
        <translation>Read the whole memory at every download</translation>
    </message>
    <message>
        <source>off</source>
        <translation>off</translation>
    </message>
    <message>
        <source>Send to cloud after each download</source>
        <translation>Send to cloud after each download</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>as designed</source>
        <translation>as designed</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>MQTT</source>
        <translation>MQTT</translation>
    </message>
    <message>
        <source>Forward every stored record to an MQTT broker</source>
        <translation>Forward every stored record to an MQTT broker</translation>
    </message>
    <message>
        <source>Broker URL</source>
        <translation>Broker URL</translation>
    </message>
    <message>
        <source>mqtt://host:1883 or mqtts://host:8883</source>
        <translation>mqtt://host:1883 or mqtts://host:8883</translation>
    </message>
    <message>
        <source>CA file</source>
        <translation>CA file</translation>
    </message>
    <message>
        <source>the system&apos;s certificates</source>
        <translation>the system&apos;s certificates</translation>
    </message>
    <message>
        <source>Choose the CA file</source>
        <translation>Choose the CA file</translation>
    </message>
    <message>
        <source>Topic</source>
        <translation>Topic</translation>
    </message>
    <message>
        <source>{serial} serial no., {device} logger name,
{pid} parameter no., {tag} parameter name</source>
        <translation>{serial} serial no., {device} logger name,
{pid} parameter no., {tag} parameter name</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>The broker keeps each parameter&apos;s last value (retain)</source>
        <translation>The broker keeps each parameter&apos;s last value (retain)</translation>
    </message>
    <message>
        <source>At most</source>
        <translation>At most</translation>
    </message>
    <message>
        <source>no limit</source>
        <translation>no limit</translation>
    </message>
    <message>
        <source>records per second</source>
        <translation>records per second</translation>
    </message>
    <message>
        <source>Test connection</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <source>Certificates (*.pem *.crt);;All files (*)</source>
        <translation>Certificates (*.pem *.crt);;All files (*)</translation>
    </message>
    <message>
        <source>Enter the broker URL first</source>
        <translation>Enter the broker URL first</translation>
    </message>
    <message>
        <source>Connecting to %1...</source>
        <translation>Connecting to %1...</translation>
    </message>
    <message>
        <source>Connected to %1</source>
        <translation>Connected to %1</translation>
    </message>
    <message>
        <source>Not connected: %1</source>
        <translation>Not connected: %1</translation>
    </message>
    <message>
        <source>Forwarding to MQTT is on, but no broker URL is given. Enter the broker&apos;s URL (mqtt://host:1883 or mqtts://host:8883), or turn forwarding off.</source>
        <translation>Forwarding to MQTT is on, but no broker URL is given. Enter the broker&apos;s URL (mqtt://host:1883 or mqtts://host:8883), or turn forwarding off.</translation>
    </message>
</context>
<context>
    <name>TrendChartView</name>
    <message>
        <source>the picture could not be encoded</source>
        <translation>the picture could not be encoded</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Value</translation>
    </message>
</context>
</TS>
