<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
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
</context>
<context>
    <name>quillbox-cli</name>
    <message>
        <source>Show this help and exit.</source>
        <translation>Diese Hilfe zeigen und beenden.</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>Die Version zeigen und beenden.</translation>
    </message>
    <message>
        <source>Program folder (settings, logs, Temp, Downloads); default
$QUILLBOX_HOME, else the folder of the executable, or
$XDG_DATA_HOME/Quillbox when no file can be written there.</source>
        <translation>Programmordner (Einstellungen, Protokolle, Temp, Downloads); Vorgabe
$QUILLBOX_HOME, sonst der Ordner des Programms, oder
$XDG_DATA_HOME/Quillbox, wenn dort keine Datei geschrieben werden kann.</translation>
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
        <source>Arguments:</source>
        <translation>Argumente:</translation>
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
        <source>(see %1 --help)</source>
        <translation>(siehe %1 --help)</translation>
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
        <source>print the settings as loaded (never the FTP password)</source>
        <translation>die geladenen Einstellungen ausgeben (nie das FTP-Passwort)</translation>
    </message>
    <message>
        <source>list the user&apos;s folder on the server</source>
        <translation>den Ordner des Benutzers auf dem Server auflisten</translation>
    </message>
    <message>
        <source>download, unpack and send the images to the viewer</source>
        <translation>herunterladen, entpacken und die Bilder an den Betrachter senden</translation>
    </message>
    <message>
        <source>send the *.dcm files of a folder to the viewer</source>
        <translation>die *.dcm-Dateien eines Ordners an den Betrachter senden</translation>
    </message>
    <message>
        <source>anonymized copies of DICOM files</source>
        <translation>anonymisierte Kopien von DICOM-Dateien</translation>
    </message>
    <message>
        <source>build the upload package without sending it</source>
        <translation>das Upload-Paket bauen, ohne es zu senden</translation>
    </message>
    <message>
        <source>pack and upload files, then print the download message</source>
        <translation>Dateien packen und hochladen, dann die Download-Nachricht ausgeben</translation>
    </message>
    <message>
        <source>Prints the settings of the program folder as the session loaded them, one
&quot;key=value&quot; a line. The FTP password shows only as (set) or (not set).
A value taken from the site-wide file is followed by a tab and (site), or
(site, locked) when the site file locks the key.</source>
        <translation>Gibt die Einstellungen des Programmordners aus, wie die Sitzung sie geladen hat,
eine „Schlüssel=Wert“ je Zeile. Das FTP-Passwort erscheint nur als (set) oder
(not set). Einem Wert aus der standortweiten Datei folgen ein Tabulator und
(site), oder (site, locked), wenn die Standortdatei den Schlüssel sperrt.</translation>
    </message>
</context>
</TS>
