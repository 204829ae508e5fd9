<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CliText</name>
    <message>
        <source>Show this help and exit.</source>
        <translation>Diese Hilfe zeigen und beenden.</translation>
    </message>
    <message>
        <source>Program folder (settings, logs, Temp, Downloads); default
$QUILLBOX_HOME, else the folder of the executable, or
$XDG_DATA_HOME/Quillbox for an installed copy (in a bin
folder) and where no file can be written there.</source>
        <translation>Programmordner (Einstellungen, Protokolle, Temp, Downloads); Vorgabe
$QUILLBOX_HOME, sonst der Ordner des Programms, oder
$XDG_DATA_HOME/Quillbox für eine installierte Kopie (in einem
bin-Ordner) und wenn dort keine Datei geschrieben werden kann.</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>Die Version zeigen und beenden.</translation>
    </message>
    <message>
        <source>Usage:</source>
        <translation>Aufruf:</translation>
    </message>
    <message>
        <source>The headless front end of Quillbox: the same session as the window, driven
from a terminal. Messages that the window shows in boxes go to standard error.</source>
        <translation>Die Kommandozeile von Quillbox: dieselbe Sitzung wie im Fenster, vom Terminal
aus gesteuert. Meldungen, die das Fenster in Dialogen zeigt, gehen auf stderr.</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Optionen:</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Befehle:</translation>
    </message>
    <message>
        <source>Run &quot;quillbox-cli COMMAND --help&quot; for the options of a command.
Exit status: 0 done, 1 something failed (see Logs/Error.log), 2 wrong usage
(nothing done), 130 cancelled with Ctrl-C.</source>
        <translation>„quillbox-cli BEFEHL --help“ zeigt die Optionen eines Befehls.
Exit-Status: 0 erledigt, 1 etwas ist fehlgeschlagen (siehe Logs/Error.log),
2 falscher Aufruf (nichts getan), 130 mit Strg-C abgebrochen.</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>Argumente:</translation>
    </message>
    <message>
        <source>(see %1 --help)</source>
        <translation>(siehe %1 --help)</translation>
    </message>
    <message>
        <source>no password on standard input</source>
        <translation>kein Passwort auf der Standardeingabe</translation>
    </message>
    <message>
        <source>FTP password for %1: </source>
        <translation>FTP-Passwort für %1: </translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>kein Befehl angegeben</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;</source>
        <translation>unbekannter Befehl „%1“</translation>
    </message>
    <message>
        <source>missing %1</source>
        <translation>%1 fehlt</translation>
    </message>
    <message>
        <source>too many arguments</source>
        <translation>zu viele Argumente</translation>
    </message>
    <message>
        <source>print the settings as loaded (never a password)</source>
        <translation>die geladenen Einstellungen ausgeben (nie ein Passwort)</translation>
    </message>
    <message>
        <source>Prints the settings of the program folder as the session loaded them, one
&quot;key=value&quot; a line. Passwords and the scramble key show only as (set)
or (not set). A value taken from the site-wide file is followed by a tab
and (site), or (site, locked) when the site file locks the key.</source>
        <translation>Gibt die Einstellungen des Programmordners aus, wie die Sitzung sie geladen hat,
eine „Schlüssel=Wert“ je Zeile. Passwörter und der Verschlüsselungsschlüssel erscheinen
nur als (set) oder (not set). Einem Wert aus der standortweiten Datei folgen ein Tabulator
und (site), oder (site, locked), wenn die Standortdatei den Schlüssel sperrt.</translation>
    </message>
    <message>
        <source>Pack images that may show the patient&apos;s identity in their
pixels too (pixels are not cleaned).</source>
        <translation>Auch Bilder packen, deren Pixel die Identität des Patienten zeigen
können (die Pixel werden nicht bereinigt).</translation>
    </message>
    <message>
        <source>Read the FTP password from the first line of standard
input.</source>
        <translation>Das FTP-Passwort aus der ersten Zeile der Standardeingabe
lesen.</translation>
    </message>
    <message>
        <source>no viewer (set &quot;Database Path&quot; in [VIEWER])</source>
        <translation>kein Betrachter („Database Path“ in [VIEWER] setzen)</translation>
    </message>
    <message>
        <source>listing failed; see Logs/Error.log</source>
        <translation>Auflisten fehlgeschlagen; siehe Logs/Error.log</translation>
    </message>
    <message>
        <source>no package password on standard input</source>
        <translation>kein Paketpasswort auf der Standardeingabe</translation>
    </message>
    <message>
        <source>file %1 of %2</source>
        <translation>Datei %1 von %2</translation>
    </message>
    <message>
        <source>no User ID in the settings (&quot;User ID&quot; in [GENERAL])</source>
        <translation>keine Benutzer-ID in den Einstellungen („User ID“ in [GENERAL])</translation>
    </message>
    <message>
        <source>not a folder: %1</source>
        <translation>kein Ordner: %1</translation>
    </message>
    <message>
        <source>list the user&apos;s folder on the server</source>
        <translation>den Ordner des Benutzers auf dem Server auflisten</translation>
    </message>
    <message>
        <source>Lists the user&apos;s folder on the server (or FOLDER in it): name, time, size and
new flag, tab separated, one entry a line. A folder is new (1) when it changed
since it was last listed on this station.</source>
        <translation>Listet den Ordner des Benutzers auf dem Server (oder ORDNER darin) auf: Name,
Zeit, Größe und Neu-Kennzeichen, durch Tabulatoren getrennt, ein Eintrag je Zeile.
Ein Ordner ist neu (1), wenn er sich seit dem letzten Auflisten an dieser
Station geändert hat.</translation>
    </message>
    <message>
        <source>A folder of the user&apos;s folder, as listed.</source>
        <translation>Ein Ordner im Ordner des Benutzers, wie aufgelistet.</translation>
    </message>
    <message>
        <source>download, unpack and send the images to the viewer</source>
        <translation>herunterladen, entpacken und die Bilder an den Betrachter senden</translation>
    </message>
    <message>
        <source>Do not send the images to the viewer.</source>
        <translation>Die Bilder nicht an den Betrachter senden.</translation>
    </message>
    <message>
        <source>Read the package password from the next line of
standard input.</source>
        <translation>Das Paketpasswort aus der nächsten Zeile der
Standardeingabe lesen.</translation>
    </message>
    <message>
        <source>Files as listed: FOLDER/NAME.zip.</source>
        <translation>Dateien wie aufgelistet: ORDNER/NAME.zip.</translation>
    </message>
    <message>
        <source>send the *.dcm files of a folder to the viewer</source>
        <translation>die *.dcm-Dateien eines Ordners an den Betrachter senden</translation>
    </message>
    <message>
        <source>Starts the viewer and sends the *.dcm files in FOLDER and its sub-folders to
it, as the window&apos;s &quot;Manual send to viewer&quot; does.</source>
        <translation>Startet den Betrachter und sendet ihm die *.dcm-Dateien in ORDNER und seinen
Unterordnern, wie es „An Betrachter senden“ im Fenster tut.</translation>
    </message>
    <message>
        <source>A folder of images.</source>
        <translation>Ein Ordner mit Bildern.</translation>
    </message>
    <message>
        <source>C-ECHO to where received images go</source>
        <translation>C-ECHO an das Ziel empfangener Bilder</translation>
    </message>
    <message>
        <source>Sends a DICOM C-ECHO to the destination of received images: DestinationHost,
DestinationPort and DestinationAETitle of [DICOM] when DestinationHost is set, else
the viewer&apos;s receiver on 127.0.0.1. Prints whether it answered; a refusal comes with
the receiver&apos;s reason. No viewer program is started.</source>
        <translation>Sendet ein DICOM-C-ECHO an das Ziel empfangener Bilder: DestinationHost,
DestinationPort und DestinationAETitle aus [DICOM], wenn DestinationHost gesetzt ist,
sonst den Empfänger des Betrachters auf 127.0.0.1. Gibt aus, ob es antwortete; eine
Ablehnung kommt mit dem Grund des Empfängers. Kein Betrachterprogramm wird gestartet.</translation>
    </message>
    <message>
        <source>sending anyway (--send-burned-in): %1</source>
        <translation>werden trotzdem gesendet (--send-burned-in): %1</translation>
    </message>
    <message>
        <source>left out (--send-burned-in sends them): %1</source>
        <translation>ausgelassen (--send-burned-in sendet sie): %1</translation>
    </message>
    <message>
        <source>cannot create %1</source>
        <translation>%1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>cannot move %1 to %2</source>
        <translation>%1 kann nicht nach %2 verschoben werden</translation>
    </message>
    <message>
        <source>the package was not built</source>
        <translation>das Paket wurde nicht erstellt</translation>
    </message>
    <message>
        <source>anonymized copies of DICOM files</source>
        <translation>anonymisierte Kopien von DICOM-Dateien</translation>
    </message>
    <message>
        <source>Makes the anonymized copy of each FILE as a package would hold it, into the
program folder&apos;s Temp (or moved to DIR). Prints one line &quot;source -&gt; copy&quot; per
file (the copy empty when it failed); exits 1 if any failed.</source>
        <translation>Erstellt die anonymisierte Kopie jeder DATEI, wie ein Paket sie enthielte, im
Ordner Temp des Programmordners (oder verschoben nach VERZ). Gibt je Datei eine
Zeile „source -&gt; copy“ aus (die Kopie leer, wenn es fehlschlug); endet mit 1,
wenn eine fehlschlug.</translation>
    </message>
    <message>
        <source>Move the copies into DIR.</source>
        <translation>Die Kopien nach VERZ verschieben.</translation>
    </message>
    <message>
        <source>DICOM files, or folders and DICOMDIRs to read for them.</source>
        <translation>DICOM-Dateien, oder Ordner und DICOMDIRs, aus denen sie gelesen werden.</translation>
    </message>
    <message>
        <source>build the upload package without sending it</source>
        <translation>das Upload-Paket erstellen, ohne es zu senden</translation>
    </message>
    <message>
        <source>Builds the upload package of FILEs as the send button would, in the program
folder. Prints its path, whether it is password-protected (never the
password) and a line &quot;left out: FILE: reason&quot; for each file it does not hold.</source>
        <translation>Erstellt das Upload-Paket der DATEIen im Programmordner, wie es die
Schaltfläche Senden täte. Gibt seinen Pfad aus, ob es passwortgeschützt ist (nie
das Passwort) und eine Zeile „left out: FILE: reason“ für jede Datei, die es
nicht enthält.</translation>
    </message>
    <message>
        <source>Files, or folders and DICOMDIRs to read for DICOM files.</source>
        <translation>Dateien, oder Ordner und DICOMDIRs, aus denen DICOM-Dateien gelesen werden.</translation>
    </message>
    <message>
        <source>of %1</source>
        <translation>von %1</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>noch %1</translation>
    </message>
    <message>
        <source>no such file or folder: %1</source>
        <translation>Datei oder Ordner nicht vorhanden: %1</translation>
    </message>
    <message>
        <source>skipped %1: %2</source>
        <translation>übersprungen %1: %2</translation>
    </message>
    <message>
        <source>no files to take in what was given</source>
        <translation>in den Angaben sind keine Dateien zu übernehmen</translation>
    </message>
    <message>
        <source>uploading</source>
        <translation>Hochladen</translation>
    </message>
    <message>
        <source>the package could not be made</source>
        <translation>das Paket konnte nicht erstellt werden</translation>
    </message>
    <message>
        <source>pack and upload files, then print the download message</source>
        <translation>Dateien packen und hochladen, dann die Download-Nachricht ausgeben</translation>
    </message>
    <message>
        <source>Packs FILEs and uploads the package as the window&apos;s send button does, then
prints the download message on standard output. The FTP password comes from
the settings, from standard input with --password-stdin, or from a prompt
without echo on a terminal; never from the command line. On a terminal the
upload draws a progress line on standard error.</source>
        <translation>Packt DATEIen und lädt das Paket hoch, wie es die Schaltfläche Senden im Fenster
tut, und gibt dann die Download-Nachricht auf der Standardausgabe aus. Das
FTP-Passwort kommt aus den Einstellungen, mit --password-stdin von der
Standardeingabe oder im Terminal aus einer Abfrage ohne Echo; nie von der
Kommandozeile. Im Terminal zeichnet das Hochladen eine Fortschrittszeile auf stderr.</translation>
    </message>
    <message>
        <source>Send through the address book to ADDRESS (it is added
to the address book).</source>
        <translation>Über das Adressbuch an ADRESSE senden (sie wird ins
Adressbuch aufgenommen).</translation>
    </message>
    <message>
        <source>Downloads each PATH into Downloads, unpacks the packages into their folder&apos;s
Unpacked and sends the images to the viewer, as the window&apos;s download button
does. Prints one line per PATH (&quot;fetched&quot; or &quot;FAILED&quot;, the path, then tab-
separated unpacked=, cipher=, images= and stored= fields), a &quot;total&quot; line and
the results; exits 1 when anything failed. On a terminal each download draws a progress line on
standard error. Without AutoPass=1 the package password is asked once per run.</source>
        <translation>Lädt jeden PFAD nach Downloads herunter, entpackt die Pakete in den Unterordner
Unpacked ihres Ordners und sendet die Bilder an den Betrachter, wie es die
Schaltfläche zum Herunterladen im Fenster tut. Gibt je PFAD eine Zeile aus
(„fetched“ oder „FAILED“, der Pfad, dann durch Tabulatoren getrennt die Felder
unpacked=, cipher=, images= und stored=), eine Zeile „total“ und die Ergebnisse;
endet mit 1, wenn etwas fehlschlug. Im Terminal zeichnet jeder Download eine
Fortschrittszeile auf stderr. Ohne AutoPass=1 wird das Paketpasswort einmal je
Lauf abgefragt.</translation>
    </message>
</context>
<context>
    <name>DicomAnonymizer</name>
    <message>
        <source>Problem converting image to anonymous</source>
        <translation>Problem beim Anonymisieren des Bildes</translation>
    </message>
</context>
<context>
    <name>DicomEcho</name>
    <message>
        <source>C-ECHO to %1 succeeded: the receiver answers.</source>
        <translation>C-ECHO an %1 erfolgreich: der Empfänger antwortet.</translation>
    </message>
    <message>
        <source>C-ECHO failed: %1</source>
        <translation>C-ECHO fehlgeschlagen: %1</translation>
    </message>
</context>
<context>
    <name>DisplayText</name>
    <message>
        <source>Bytes sent: %1  (@%2 kbytes/s)</source>
        <translation>Gesendete Bytes: %1  (@%2 kByte/s)</translation>
    </message>
    <message>
        <source>Downloaded files: %1 of %2</source>
        <translation>Heruntergeladene Dateien: %1 von %2</translation>
    </message>
    <message>
        <source>Received %1 of %2</source>
        <translation>Empfangen: %1 von %2</translation>
    </message>
    <message>
        <source>Received %1</source>
        <translation>Empfangen: %1</translation>
    </message>
    <message>
        <source>%1:%2 left</source>
        <translation>noch %1:%2</translation>
    </message>
</context>
<context>
    <name>DownloadReport</name>
    <message>
        <source>Download failed</source>
        <translation>Herunterladen fehlgeschlagen</translation>
    </message>
    <message>
        <source>The viewer run was incomplete</source>
        <translation>Die Übergabe an den Betrachter war unvollständig</translation>
    </message>
</context>
<context>
    <name>Extraction</name>
    <message>
        <source>Enter password for zipped file(s)</source>
        <translation>Passwort für die gepackte(n) Datei(en) eingeben</translation>
    </message>
</context>
<context>
    <name>FreeFileTree</name>
    <message>
        <source>(no name)</source>
        <translation>(kein Name)</translation>
    </message>
    <message>
        <source>(no date)</source>
        <translation>(kein Datum)</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>Serie</translation>
    </message>
    <message>
        <source>image</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>images</source>
        <translation>Bilder</translation>
    </message>
</context>
<context>
    <name>OperationBoundary</name>
    <message>
        <source>stopped by an unexpected failure: %1</source>
        <translation>durch einen unerwarteten Fehler beendet: %1</translation>
    </message>
</context>
<context>
    <name>ReceiveWorkflow</name>
    <message>
        <source>No files to download.</source>
        <translation>Keine Dateien zum Herunterladen.</translation>
    </message>
    <message>
        <source>No such file can be listed: %1</source>
        <translation>Diese Datei kann in keiner Auflistung stehen: %1</translation>
    </message>
    <message>
        <source>%1 files downloaded.</source>
        <translation>%1 Dateien heruntergeladen.</translation>
    </message>
    <message>
        <source>Download finished - starting extracting files....</source>
        <translation>Herunterladen beendet – Dateien werden entpackt …</translation>
    </message>
    <message>
        <source>All files extracted.</source>
        <translation>Alle Dateien entpackt.</translation>
    </message>
    <message>
        <source>Files extracted with errors!.</source>
        <translation>Dateien mit Fehlern entpackt!</translation>
    </message>
    <message>
        <source>The chosen files could not be requested; see Logs/Error.log</source>
        <translation>Die gewählten Dateien konnten nicht angefordert werden; siehe Logs/Error.log</translation>
    </message>
</context>
<context>
    <name>RemoteLayout</name>
    <message>
        <source>The FTP server %1 refused the user name or password of %2. Check them in the login dialog or the settings.</source>
        <translation>Der FTP-Server %1 hat den Benutzernamen oder das Passwort von %2 abgelehnt. Bitte prüfen Sie beides im Anmeldedialog oder in den Einstellungen.</translation>
    </message>
</context>
<context>
    <name>SendWorkflow</name>
    <message>
        <source>Successfully sent %1 file(s).</source>
        <translation>%1 Datei(en) erfolgreich gesendet.</translation>
    </message>
    <message>
        <source>Sent %1 of %2 file(s); left out: %3</source>
        <translation>%1 von %2 Datei(en) gesendet; ausgelassen: %3</translation>
    </message>
    <message>
        <source>Error sending files.</source>
        <translation>Fehler beim Senden der Dateien.</translation>
    </message>
    <message>
        <source>sending %1 file(s) in a package...</source>
        <translation>%1 Datei(en) werden in einem Paket gesendet …</translation>
    </message>
</context>
<context>
    <name>SessionError</name>
    <message>
        <source>Invalid procedure call or argument</source>
        <translation>Ungültiger Prozeduraufruf oder ungültiges Argument</translation>
    </message>
    <message>
        <source>Overflow</source>
        <translation>Überlauf</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Out of memory</source>
        <translation>Nicht genügend Arbeitsspeicher</translation>
    </message>
    <message>
        <source>Subscript out of range</source>
        <translation>Index außerhalb des gültigen Bereichs</translation>
    </message>
    <message>
        <source>Type mismatch</source>
        <translation>Typen unverträglich</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>Interner Fehler</translation>
    </message>
    <message>
        <source>Bad file name or number</source>
        <translation>Dateiname oder -nummer falsch</translation>
    </message>
    <message>
        <source>File not found</source>
        <translation>Datei nicht gefunden</translation>
    </message>
    <message>
        <source>Device I/O error</source>
        <translation>Fehler bei der Ein-/Ausgabe</translation>
    </message>
    <message>
        <source>File already exists</source>
        <translation>Datei existiert bereits</translation>
    </message>
    <message>
        <source>Disk full</source>
        <translation>Datenträger voll</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>Path/File access error</source>
        <translation>Fehler beim Zugriff auf Pfad/Datei</translation>
    </message>
    <message>
        <source>Path not found</source>
        <translation>Pfad nicht gefunden</translation>
    </message>
    <message>
        <source>Application-defined or object-defined error</source>
        <translation>Anwendungs- oder objektdefinierter Fehler</translation>
    </message>
    <message>
        <source>%1 cannot be anonymized: %2. Nothing was sent. Untick &quot;Anonymize images&quot; in the settings to send files as they are.</source>
        <translation>%1 kann nicht anonymisiert werden: %2. Es wurde nichts gesendet. Um Dateien unverändert zu senden, entfernen Sie in den Einstellungen das Häkchen bei „Bilder anonymisieren“.</translation>
    </message>
    <message>
        <source>the port %1 is too large</source>
        <translation>der Port %1 ist zu groß</translation>
    </message>
    <message>
        <source>the port &quot;%1&quot; is not a number</source>
        <translation>der Port „%1“ ist keine Zahl</translation>
    </message>
    <message>
        <source>no mail client for mailto: links</source>
        <translation>kein E-Mail-Programm für mailto:-Links</translation>
    </message>
    <message>
        <source>the FTP port %1 is not between 1 and 65535 (0 means 21)</source>
        <translation>der FTP-Port %1 liegt nicht zwischen 1 und 65535 (0 bedeutet 21)</translation>
    </message>
    <message>
        <source>the setting %1=%2 is not one of %3</source>
        <translation>die Einstellung %1=%2 ist keiner der Werte %3</translation>
    </message>
    <message>
        <source>DeidentificationProfile=%1 is not a profile this program knows (Basic, or empty for the default)</source>
        <translation>DeidentificationProfile=%1 ist kein Profil, das dieses Programm kennt (Basic, oder leer für die Vorgabe)</translation>
    </message>
    <message>
        <source>DeidentificationOptions=%1 names an option this program does not offer (%2)</source>
        <translation>DeidentificationOptions=%1 nennt eine Option, die dieses Programm nicht bietet (%2)</translation>
    </message>
    <message>
        <source>no recipient was chosen in the address book; nothing was sent</source>
        <translation>im Adressbuch wurde kein Empfänger gewählt; es wurde nichts gesendet</translation>
    </message>
    <message>
        <source>every chosen file was left out (%1)</source>
        <translation>jede gewählte Datei wurde ausgelassen (%1)</translation>
    </message>
    <message>
        <source>no destination: set DestinationHost in [DICOM] or a viewer folder</source>
        <translation>kein Ziel: setzen Sie DestinationHost in [DICOM] oder einen Betrachterordner</translation>
    </message>
    <message>
        <source>the viewer&apos;s listenport &quot;%1&quot; is no port</source>
        <translation>der listenport „%1“ des Betrachters ist kein Port</translation>
    </message>
    <message>
        <source>%1: content does not match its name (MD5 %2 twice in a row); the server&apos;s copy is damaged or was replaced</source>
        <translation>%1: der Inhalt passt nicht zu seinem Namen (MD5 %2 zweimal nacheinander); die Kopie auf dem Server ist beschädigt oder wurde ersetzt</translation>
    </message>
    <message>
        <source>%1 contains a line break or NUL and cannot be sent</source>
        <translation>%1 enthält einen Zeilenumbruch oder NUL und kann nicht gesendet werden</translation>
    </message>
    <message>
        <source>the server&apos;s listing of %1 went past %2 and was stopped</source>
        <translation>die Auflistung von %1 durch den Server überschritt %2 und wurde abgebrochen</translation>
    </message>
    <message>
        <source>the recipient address holds a line break or NUL, which neither the address book nor a folder name on the server can hold</source>
        <translation>die Empfängeradresse enthält einen Zeilenumbruch oder NUL, was weder das Adressbuch noch ein Ordnername auf dem Server aufnehmen kann</translation>
    </message>
    <message>
        <source>the image</source>
        <translation>das Bild</translation>
    </message>
    <message>
        <source>a chosen image could not be anonymized</source>
        <translation>ein gewähltes Bild konnte nicht anonymisiert werden</translation>
    </message>
    <message>
        <source>%1 could not be read for its digest</source>
        <translation>%1 konnte zur Prüfsummenbildung nicht gelesen werden</translation>
    </message>
    <message>
        <source>it holds the character U+%1, which a package password cannot carry (only Windows-1252 characters can)</source>
        <translation>es enthält das Zeichen U+%1, das ein Paketpasswort nicht enthalten kann (nur Windows-1252-Zeichen sind möglich)</translation>
    </message>
    <message>
        <source>it has %1 characters; a package password has at most %2</source>
        <translation>es hat %1 Zeichen; ein Paketpasswort hat höchstens %2</translation>
    </message>
    <message>
        <source>The package password was not used: %1</source>
        <translation>Das Paketpasswort wurde nicht verwendet: %1</translation>
    </message>
</context>
<context>
    <name>SessionLog</name>
    <message>
        <source>%1 error code: %2 Message: %3</source>
        <translation>%1 Fehlercode: %2 Meldung: %3</translation>
    </message>
    <message>
        <source>Error %1: %2</source>
        <translation>Fehler %1: %2</translation>
    </message>
    <message>
        <source>Error %1 (%2) in procedure %3 of Class Module clsMain</source>
        <translation>Fehler %1 (%2) in Prozedur %3 des Klassenmoduls clsMain</translation>
    </message>
</context>
<context>
    <name>SessionStart</name>
    <message>
        <source>%1 cannot write to this folder: %2. Its settings, logs, anonymized copies, packages and downloads are kept there, so saving settings, sending and receiving will fail until you may write there (ask whoever looks after this computer).</source>
        <translation>%1 kann nicht in diesen Ordner schreiben: %2. Dort liegen seine Einstellungen, Protokolle, anonymisierten Kopien, Pakete und Downloads; Speichern der Einstellungen, Senden und Empfangen schlagen daher fehl, bis Sie dort schreiben dürfen (fragen Sie die für diesen Computer zuständige Person).</translation>
    </message>
    <message>
        <source>%1 cannot write to these folders: %2. Its settings, logs, anonymized copies, packages and downloads are kept there, so saving settings, sending and receiving will fail until you may write there (ask whoever looks after this computer).</source>
        <translation>%1 kann nicht in diese Ordner schreiben: %2. Dort liegen seine Einstellungen, Protokolle, anonymisierten Kopien, Pakete und Downloads; Speichern der Einstellungen, Senden und Empfangen schlagen daher fehl, bis Sie dort schreiben dürfen (fragen Sie die für diesen Computer zuständige Person).</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>it holds a character that the scrambling cannot carry (only Windows-1252 characters can be stored)</source>
        <translation>es enthält ein Zeichen, das die Verschleierung nicht abbilden kann (nur Windows-1252-Zeichen können gespeichert werden)</translation>
    </message>
    <message>
        <source>scrambled, it would hold a line break, NUL, or a blank or tab at the start or end of its line, which the settings file cannot keep</source>
        <translation>verschleiert enthielte es einen Zeilenumbruch, ein NUL oder ein Leer- oder Tabulatorzeichen am Anfang oder Ende seiner Zeile, was die Einstellungsdatei nicht bewahren kann</translation>
    </message>
    <message>
        <source>The FTP password was not saved in %1.ini: %2. It is used for this session only, and you will be asked for it at the next start. Choose another password if it is to be remembered.</source>
        <translation>Das FTP-Passwort wurde nicht in %1.ini gespeichert: %2. Es gilt nur für diese Sitzung; beim nächsten Start werden Sie erneut danach gefragt. Wählen Sie ein anderes Passwort, wenn es gespeichert werden soll.</translation>
    </message>
    <message>
        <source>scrambled, it would not read back unchanged from the settings file</source>
        <translation>verschleiert ließe es sich nicht unverändert aus der Einstellungsdatei zurücklesen</translation>
    </message>
</context>
<context>
    <name>UrlDownload</name>
    <message>
        <source>File not available on the server or damaged. Check configuration options.</source>
        <translation>Datei auf dem Server nicht vorhanden oder beschädigt. Bitte prüfen Sie die Einstellungen.</translation>
    </message>
</context>
<context>
    <name>WidgetInteraction</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>%1 image(s) may show the patient&apos;s identity in the image. Quillbox does not clean pixels.

Send anyway?</source>
        <translation>%1 Bild(er) können die Identität des Patienten im Bild zeigen. Quillbox bereinigt keine Pixel.

Trotzdem senden?</translation>
    </message>
</context>
<context>
    <name>WorkflowStep</name>
    <message>
        <source>Please, open the Settings form and enter your ID (e.g. your valid e-mail address) before you start.</source>
        <translation>Bitte öffnen Sie die Einstellungen und geben Sie Ihre ID ein (z. B. Ihre gültige E-Mail-Adresse), bevor Sie beginnen.</translation>
    </message>
</context>
<context>
    <name>quillbox</name>
    <message>
        <source>Usage: quillbox [FOLDER]

The window of Quillbox: sends DICOM studies anonymized and password-protected
over FTP, and receives them. The files of FOLDER, when given, are listed in the
window at start. quillbox-cli does the same from a terminal, without a window.

Options:
  -h, --help     Show this help and exit.
  -v, --version  Show the version and exit.
</source>
        <translation>Aufruf: quillbox [ORDNER]

Das Fenster von Quillbox: sendet DICOM-Studien anonymisiert und passwortgeschützt
über FTP und empfängt sie. Die Dateien von ORDNER, falls angegeben, werden beim
Start im Fenster aufgelistet. quillbox-cli tut dasselbe im Terminal, ohne Fenster.

Optionen:
  -h, --help     Diese Hilfe zeigen und beenden.
  -v, --version  Die Version zeigen und beenden.
</translation>
    </message>
    <message>
        <source>Quillbox stopped after an unexpected failure. Logs/Error.log holds its cause.</source>
        <translation>Quillbox wurde nach einem unerwarteten Fehler beendet. Die Ursache steht in Logs/Error.log.</translation>
    </message>
</context>
<context>
    <name>quillbox::DicomSettingsGroup</name>
    <message>
        <source>DICOM destination</source>
        <translation>DICOM-Ziel</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Testen</translation>
    </message>
    <message>
        <source>empty: the viewer folder&apos;s receiver</source>
        <translation>leer: der Empfänger im Betrachterordner</translation>
    </message>
    <message>
        <source>optional: program and arguments</source>
        <translation>optional: Programm und Argumente</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Called AE title</source>
        <translation>Ziel-AE-Titel</translation>
    </message>
    <message>
        <source>Own AE title</source>
        <translation>Eigener AE-Titel</translation>
    </message>
    <message>
        <source>Viewer command</source>
        <translation>Betrachter-Befehl</translation>
    </message>
    <message>
        <source>Testing...</source>
        <translation>Wird getestet …</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>Zeitlimit</translation>
    </message>
</context>
<context>
    <name>quillbox::ImageBrowser</name>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Date modified</source>
        <translation>Geändert am</translation>
    </message>
    <message>
        <source>Patients/Studies/Images</source>
        <translation>Patienten/Studien/Bilder</translation>
    </message>
    <message>
        <source>Study Date</source>
        <translation>Studiendatum</translation>
    </message>
    <message>
        <source>Mod.</source>
        <translation>Mod.</translation>
    </message>
    <message>
        <source>This file is in the list already: %1</source>
        <translation>Diese Datei steht bereits in der Liste: %1</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
</context>
<context>
    <name>quillbox::frmAddressBook</name>
    <message>
        <source>Address Book</source>
        <translation>Adressbuch</translation>
    </message>
    <message>
        <source>Send &amp;To:</source>
        <translation>Senden a&amp;n:</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an e-mail address. Enter the recipient&apos;s address, for example name@example.org.</source>
        <translation>„%1“ ist keine E-Mail-Adresse. Geben Sie die Adresse des Empfängers ein, zum Beispiel name@example.org.</translation>
    </message>
    <message>
        <source>%1 is not in the address book yet. Add it and send the package there?</source>
        <translation>%1 steht noch nicht im Adressbuch. Aufnehmen und das Paket dorthin senden?</translation>
    </message>
    <message>
        <source>&amp;Add and send</source>
        <translation>&amp;Aufnehmen und senden</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
</context>
<context>
    <name>quillbox::frmAppSettings</name>
    <message>
        <source>Application settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Co&amp;nnection</source>
        <translation>&amp;Verbindung</translation>
    </message>
    <message>
        <source>S&amp;ending</source>
        <translation>&amp;Senden</translation>
    </message>
    <message>
        <source>Ima&amp;ges</source>
        <translation>&amp;Bilder</translation>
    </message>
    <message>
        <source>FTP server</source>
        <translation>FTP-Server</translation>
    </message>
    <message>
        <source>F&amp;TP Server IP</source>
        <translation>FTP-Server-&amp;IP</translation>
    </message>
    <message>
        <source>FTP Ser&amp;ver port</source>
        <translation>FTP-Server-&amp;Port</translation>
    </message>
    <message>
        <source>&amp;Upload directory</source>
        <translation>&amp;Upload-Ordner</translation>
    </message>
    <message>
        <source>User I&amp;D</source>
        <translation>Benutzer-I&amp;D</translation>
    </message>
    <message>
        <source>Pass&amp;word</source>
        <translation>Pass&amp;wort</translation>
    </message>
    <message>
        <source>Transfer</source>
        <translation>Übertragung</translation>
    </message>
    <message>
        <source>None (plain FTP)</source>
        <translation>Keine (einfaches FTP)</translation>
    </message>
    <message>
        <source>Explicit TLS</source>
        <translation>Explizites TLS</translation>
    </message>
    <message>
        <source>Explicit TLS, trust on first use</source>
        <translation>Explizites TLS, Vertrauen bei erster Verbindung</translation>
    </message>
    <message>
        <source>&amp;Security</source>
        <translation>Si&amp;cherheit</translation>
    </message>
    <message>
        <source>Transfer &amp;retries</source>
        <translation>Übe&amp;rtragungsversuche</translation>
    </message>
    <message>
        <source>Download message</source>
        <translation>Download-Nachricht</translation>
    </message>
    <message>
        <source>Download pat&amp;h</source>
        <translation>Dow&amp;nload-Pfad</translation>
    </message>
    <message>
        <source>Default su&amp;bject</source>
        <translation>Standard-Be&amp;treff</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Include CAE f&amp;ile</source>
        <translation>CAE-Datei bei&amp;fügen</translation>
    </message>
    <message>
        <source>Show download in&amp;fo</source>
        <translation>Down&amp;load-Info anzeigen</translation>
    </message>
    <message>
        <source>Password protect &amp;zip files</source>
        <translation>&amp;ZIP-Dateien mit Passwort schützen</translation>
    </message>
    <message>
        <source>Auto open &amp;mail client</source>
        <translation>&amp;E-Mail-Programm automatisch öffnen</translation>
    </message>
    <message>
        <source>Use common p&amp;assword</source>
        <translation>Ge&amp;meinsames Passwort verwenden</translation>
    </message>
    <message>
        <source>Show address boo&amp;k</source>
        <translation>Adressbuc&amp;h anzeigen</translation>
    </message>
    <message>
        <source>Write debug &amp;log</source>
        <translation>Debug-Proto&amp;koll schreiben</translation>
    </message>
    <message>
        <source>Image viewer</source>
        <translation>Bildbetrachter</translation>
    </message>
    <message>
        <source>Corvama&amp;x path</source>
        <translation>Corvama&amp;x-Pfad</translation>
    </message>
    <message>
        <source>Anonymization</source>
        <translation>Anonymisierung</translation>
    </message>
    <message>
        <source>Anon&amp;ymize images</source>
        <translation>Bilder anon&amp;ymisieren</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Basic (DICOM confidentiality profile)</source>
        <translation>Basic (DICOM-Vertraulichkeitsprofil)</translation>
    </message>
    <message>
        <source>De-identification &amp;profile</source>
        <translation>De-Identifizierun&amp;gsprofil</translation>
    </message>
    <message>
        <source>Compress images (lossless JPEG-LS)</source>
        <translation>Bilder komprimieren (verlustfrei, JPEG-LS)</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Set for every station by the administrator</source>
        <translation>Vom Administrator für alle Stationen festgelegt</translation>
    </message>
    <message>
        <source>The FTP Server port &quot;%1&quot; is not a port. Enter a whole number from 1 to 65535 (FTP servers usually listen on 21).</source>
        <translation>Der FTP-Server-Port „%1“ ist kein Port. Geben Sie eine ganze Zahl von 1 bis 65535 ein (FTP-Server hören meist auf 21).</translation>
    </message>
    <message>
        <source>Smaller packages with the same pixel values; the receiving station needs a viewer that takes JPEG-LS or decompresses the images for it.</source>
        <translation>Kleinere Pakete mit denselben Pixelwerten; die empfangende Station braucht einen Betrachter, der JPEG-LS liest oder die Bilder dafür dekomprimiert.</translation>
    </message>
    <message>
        <source>empty: the User ID</source>
        <translation>leer: die Benutzer-ID</translation>
    </message>
    <message>
        <source>Login name</source>
        <translation>Anmeldename</translation>
    </message>
    <message>
        <source>empty: the password, or an SSH agent</source>
        <translation>leer: das Passwort oder ein SSH-Agent</translation>
    </message>
    <message>
        <source>SSH key file</source>
        <translation>SSH-Schlüsseldatei</translation>
    </message>
    <message>
        <source>FTP</source>
        <translation>FTP</translation>
    </message>
    <message>
        <source>SFTP (over SSH)</source>
        <translation>SFTP (über SSH)</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Package</source>
        <translation>Paket</translation>
    </message>
    <message>
        <source>ZipCrypto (opens everywhere)</source>
        <translation>ZipCrypto (lässt sich überall öffnen)</translation>
    </message>
    <message>
        <source>AES-256 (stronger; needs 7-Zip or a recent unzip)</source>
        <translation>AES-256 (stärker; braucht 7-Zip oder ein neueres unzip)</translation>
    </message>
    <message>
        <source>Package cipher</source>
        <translation>Paketverschlüsselung</translation>
    </message>
    <message>
        <source>for example RetainLongitudinalFullDates</source>
        <translation>zum Beispiel RetainLongitudinalFullDates</translation>
    </message>
    <message>
        <source>Options of the Basic profile by name, separated by commas; empty: none.</source>
        <translation>Optionen des Basisprofils mit Namen, durch Kommas getrennt; leer: keine.</translation>
    </message>
    <message>
        <source>Profile options</source>
        <translation>Profiloptionen</translation>
    </message>
    <message>
        <source>Refuse (ask before sending)</source>
        <translation>Zurückhalten (vor dem Senden fragen)</translation>
    </message>
    <message>
        <source>Clean (black out by rule)</source>
        <translation>Bereinigen (nach Regel schwärzen)</translation>
    </message>
    <message>
        <source>Send as they are</source>
        <translation>Unverändert senden</translation>
    </message>
    <message>
        <source>Images whose pixels may show the patient&apos;s name or ID.</source>
        <translation>Bilder, deren Pixel Name oder ID des Patienten zeigen können.</translation>
    </message>
    <message>
        <source>Burned-in annotation</source>
        <translation>Eingebrannte Beschriftung</translation>
    </message>
</context>
<context>
    <name>quillbox::frmLogin</name>
    <message>
        <source>FTP Login</source>
        <translation>FTP-Anmeldung</translation>
    </message>
    <message>
        <source>Remember my password</source>
        <translation>Passwort merken</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;User Name:</source>
        <translation>&amp;Benutzername:</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>&amp;Passwort:</translation>
    </message>
</context>
<context>
    <name>quillbox::frmMessage</name>
    <message>
        <source>Download Info</source>
        <translation>Download-Info</translation>
    </message>
    <message>
        <source>&amp;Copy to Clipboard</source>
        <translation>In die Zwischenablage &amp;kopieren</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>quillbox::HeaderViewDialog</name>
    <message>
        <source>changed</source>
        <translation>geändert</translation>
    </message>
    <message>
        <source>removed</source>
        <translation>entfernt</translation>
    </message>
    <message>
        <source>added</source>
        <translation>hinzugefügt</translation>
    </message>
    <message>
        <source>not compared</source>
        <translation>nicht verglichen</translation>
    </message>
    <message>
        <source>Header view: %1</source>
        <translation>Kopfdaten: %1</translation>
    </message>
    <message>
        <source>Each attribute of the image and of its anonymous copy, as a package would send it.</source>
        <translation>Jedes Attribut des Bildes und seiner anonymen Kopie, wie ein Paket sie senden würde.</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>In the copy</source>
        <translation>In der Kopie</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Änderung</translation>
    </message>
    <message>
        <source>(removed)</source>
        <translation>(entfernt)</translation>
    </message>
</context>
<context>
    <name>quillbox::frmTest</name>
    <message>
        <source>&amp;Header view...</source>
        <translation>Kopf&amp;daten vergleichen …</translation>
    </message>
    <message>
        <source>Select an image in the list first.</source>
        <translation>Bitte zuerst ein Bild in der Liste auswählen.</translation>
    </message>
    <message>
        <source>Making the anonymous copy of %1...</source>
        <translation>Anonyme Kopie von %1 wird erstellt …</translation>
    </message>
    <message>
        <source>Quillbox v %1.%2.%3. Status: %4. Mode: %5 ID:%6</source>
        <translation>Quillbox v %1.%2.%3. Status: %4. Modus: %5 ID:%6</translation>
    </message>
    <message>
        <source>On Line</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>Off Line</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Free file upload</source>
        <translation>Freies Hochladen von Dateien</translation>
    </message>
    <message>
        <source>Preparing file %v of %m</source>
        <translation>Datei %v von %m wird vorbereitet</translation>
    </message>
    <message>
        <source>Please wait until the running transfer has finished, or press Cancel.</source>
        <translation>Bitte warten Sie, bis die laufende Übertragung beendet ist, oder klicken Sie auf Abbrechen.</translation>
    </message>
    <message>
        <source>Packing file %v of %m</source>
        <translation>Datei %v von %m wird gepackt</translation>
    </message>
    <message>
        <source>the FTP server&apos;s address (FTP Server IP)</source>
        <translation>die Adresse des FTP-Servers (FTP-Server-IP)</translation>
    </message>
    <message>
        <source>your User ID (your e-mail address)</source>
        <translation>Ihre Benutzer-ID (Ihre E-Mail-Adresse)</translation>
    </message>
    <message>
        <source>To send and receive, fill in %1, then press Ok.</source>
        <translation>Zum Senden und Empfangen tragen Sie bitte %1 ein und klicken dann auf OK.</translation>
    </message>
    <message>
        <source>and</source>
        <translation>und</translation>
    </message>
    <message>
        <source>No program is set up to open %1. Open it with a text editor.</source>
        <translation>Kein Programm ist zum Öffnen von %1 eingerichtet. Öffnen Sie die Datei mit einem Texteditor.</translation>
    </message>
    <message>
        <source>&amp;Upload file(s)</source>
        <translation>Datei(en) &amp;hochladen</translation>
    </message>
    <message>
        <source>&amp;Download file(s)</source>
        <translation>Datei(en) &amp;herunterladen</translation>
    </message>
    <message>
        <source>FTP:</source>
        <translation>FTP:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>FTP Dir:</source>
        <translation>Ordner:</translation>
    </message>
    <message>
        <source>Local AET:</source>
        <translation>Lokaler AET:</translation>
    </message>
    <message>
        <source>Remote File names/Folders</source>
        <translation>Dateien/Ordner auf dem Server</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>UPLOADS</source>
        <translation>HOCHLADEN</translation>
    </message>
    <message>
        <source>DOWNLOADS</source>
        <translation>HERUNTERLADEN</translation>
    </message>
    <message>
        <source>&amp;Send file(s)</source>
        <translation>Datei(en) &amp;senden</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Clear list</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Manual send to viewer</source>
        <translation>An Betrachter senden</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Select/Deselect All</source>
        <translation>Alle aus-/abwählen</translation>
    </message>
    <message>
        <source>Use password protection of a zip file</source>
        <translation>ZIP-Datei mit Passwort schützen</translation>
    </message>
    <message>
        <source>Include CAE files</source>
        <translation>CAE-Dateien beifügen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Add files...</source>
        <translation>Dateien &amp;hinzufügen …</translation>
    </message>
    <message>
        <source>Add f&amp;older...</source>
        <translation>&amp;Ordner hinzufügen …</translation>
    </message>
    <message>
        <source>&amp;Config</source>
        <translation>&amp;Konfiguration</translation>
    </message>
    <message>
        <source>Se&amp;ttings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>The folder could not be listed; see %1</source>
        <translation>Der Ordner konnte nicht aufgelistet werden; siehe %1</translation>
    </message>
    <message>
        <source>The cleared list is back.</source>
        <translation>Die geleerte Liste ist wieder da.</translation>
    </message>
    <message>
        <source>List cleared. Refresh brings it back.</source>
        <translation>Liste geleert. Aktualisieren holt sie zurück.</translation>
    </message>
    <message>
        <source>Files are added only when no viewer is set.</source>
        <translation>Dateien werden nur hinzugefügt, wenn kein Betrachter eingestellt ist.</translation>
    </message>
    <message>
        <source>Add files</source>
        <translation>Dateien hinzufügen</translation>
    </message>
    <message>
        <source>Folders are added only when no viewer is set.</source>
        <translation>Ordner werden nur hinzugefügt, wenn kein Betrachter eingestellt ist.</translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation>Ordner hinzufügen</translation>
    </message>
    <message>
        <source>%1 file(s) sent to %2.</source>
        <translation>%1 Datei(en) an %2 gesendet.</translation>
    </message>
    <message>
        <source>Cancelled: nothing was sent.</source>
        <translation>Abgebrochen: nichts wurde gesendet.</translation>
    </message>
    <message>
        <source>Not sent: the upload failed. %1 says why.</source>
        <translation>Nicht gesendet: das Hochladen ist fehlgeschlagen. %1 nennt den Grund.</translation>
    </message>
    <message>
        <source>Not sent: the package could not be made. %1 says why.</source>
        <translation>Nicht gesendet: das Paket konnte nicht erstellt werden. %1 nennt den Grund.</translation>
    </message>
    <message>
        <source>Not sent: %1</source>
        <translation>Nicht gesendet: %1</translation>
    </message>
    <message>
        <source>Not sent. %1 says why.</source>
        <translation>Nicht gesendet. %1 nennt den Grund.</translation>
    </message>
    <message>
        <source>Not sent: no User ID is set.</source>
        <translation>Nicht gesendet: keine Benutzer-ID eingetragen.</translation>
    </message>
    <message>
        <source>Nothing to send: tick the images or files to send first.</source>
        <translation>Nichts zu senden: zuerst die zu sendenden Bilder oder Dateien ankreuzen.</translation>
    </message>
    <message>
        <source>the viewer</source>
        <translation>den Betrachter</translation>
    </message>
    <message>
        <source>%1 of %2 images stored in %3.</source>
        <translation>%1 von %2 Bildern an %3 übergeben.</translation>
    </message>
    <message>
        <source>Hide deta&amp;ils</source>
        <translation>Details &amp;ausblenden</translation>
    </message>
    <message>
        <source>Show deta&amp;ils</source>
        <translation>Details &amp;anzeigen</translation>
    </message>
    <message>
        <source>Transfer progress</source>
        <translation>Fortschritt der Übertragung</translation>
    </message>
    <message>
        <source>Bytes sent or received of the running transfer</source>
        <translation>Gesendete oder empfangene Bytes der laufenden Übertragung</translation>
    </message>
    <message>
        <source>Package progress</source>
        <translation>Fortschritt des Pakets</translation>
    </message>
    <message>
        <source>Files prepared and packed, or packages unpacked</source>
        <translation>Vorbereitete und gepackte Dateien oder entpackte Pakete</translation>
    </message>
    <message>
        <source>The local AE title is empty (the viewer&apos;s settings name none), so CAE files would carry no title. Type this station&apos;s AE title here.</source>
        <translation>Der lokale AE-Titel ist leer (die Einstellungen des Betrachters nennen keinen), CAE-Dateien trügen also keinen Titel. Tragen Sie hier den AE-Titel dieser Station ein.</translation>
    </message>
</context>
<context>
    <name>SiteLocks</name>
    <message>
        <source>Set for every station by the administrator in %1</source>
        <translation>Für jede Station vom Administrator festgelegt in %1</translation>
    </message>
</context>
<context>
    <name>SiteWarning</name>
    <message>
        <source>%1 does not use the site-wide settings of this computer, so it runs on this station&apos;s own settings. Tell whoever looks after this computer:
%2</source>
        <translation>%1 verwendet die standortweiten Einstellungen dieses Computers nicht und arbeitet daher mit den eigenen Einstellungen dieser Station. Sagen Sie es der Person, die diesen Computer betreut:
%2</translation>
    </message>
</context>
</TS>
