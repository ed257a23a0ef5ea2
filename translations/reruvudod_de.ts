<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>OkCancelButtons</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>PGPrint</name>
    <message>
        <source>%1 Graphic %2x%3x%4</source>
        <translation>%1-Grafik %2x%3x%4</translation>
    </message>
</context>
<context>
    <name>TBCGFilterDialog</name>
    <message>
        <source>Brightness, Contrast, Gamma Filter</source>
        <translation>Filter Helligkeit, Kontrast, Gamma</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Apply on</source>
        <translation>Anwenden auf</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
</context>
<context>
    <name>TBrowserPage</name>
    <message>
        <source>Browser for Home Page View</source>
        <translation>Browser für die Homepage-Anzeige</translation>
    </message>
    <message>
        <source>Netscape (DDE)</source>
        <translation>Netscape (DDE)</translation>
    </message>
    <message>
        <source>Internet Explorer (OLE)</source>
        <translation>Internet Explorer (OLE)</translation>
    </message>
    <message>
        <source>Specific Browser</source>
        <translation>Bestimmter Browser</translation>
    </message>
    <message>
        <source>Default Browser (associated)</source>
        <translation>Standardbrowser (zugeordnet)</translation>
    </message>
    <message>
        <source>Netscape Program</source>
        <translation>Netscape-Programm</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Specific Program</source>
        <translation>Bestimmtes Programm</translation>
    </message>
</context>
<context>
    <name>TCMYFilterDialog</name>
    <message>
        <source>CMY Filter</source>
        <translation>CMY-Filter</translation>
    </message>
    <message>
        <source>C</source>
        <translation>C</translation>
    </message>
    <message>
        <source>M</source>
        <translation>M</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
</context>
<context>
    <name>TCamImagePage</name>
    <message>
        <source>Image URL</source>
        <translation>Bildadresse</translation>
    </message>
    <message>
        <source>Collection Interval</source>
        <translation>Abrufintervall</translation>
    </message>
    <message>
        <source>Collection Interval mins</source>
        <translation>Abrufintervall Minuten</translation>
    </message>
    <message>
        <source>mins</source>
        <translation>Min.</translation>
    </message>
    <message>
        <source>Collection Interval secs</source>
        <translation>Abrufintervall Sekunden</translation>
    </message>
    <message>
        <source>secs</source>
        <translation>Sek.</translation>
    </message>
    <message>
        <source>Authorisation: Name</source>
        <translation>Anmeldung: Name</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Enable Auto Collection</source>
        <translation>Automatischen Abruf aktivieren</translation>
    </message>
    <message>
        <source>For sites visited every few seconds: the stream stays connected between visits</source>
        <translation>Für Seiten, die alle paar Sekunden besucht werden: Der Stream bleibt zwischen den Besuchen verbunden</translation>
    </message>
    <message>
        <source>Keep Stream Open (rtsp)</source>
        <translation>Stream offen halten (rtsp)</translation>
    </message>
    <message>
        <source>Test Image</source>
        <translation>Bild testen</translation>
    </message>
    <message>
        <source>Find Cameras...</source>
        <translation>Kameras finden...</translation>
    </message>
    <message>
        <source>Find Cameras</source>
        <translation>Kameras finden</translation>
    </message>
    <message>
        <source>Finds ONVIF cameras on the local network and fills in the picture address and login of the one chosen</source>
        <translation>Sucht ONVIF-Kameras im lokalen Netz und trägt Bildadresse und Anmeldung der gewählten Kamera ein</translation>
    </message>
</context>
<context>
    <name>TCameraSiteForm</name>
    <message>
        <source>Add Camera as Site</source>
        <translation>Kamera als Seite hinzufügen</translation>
    </message>
    <message>
        <source>The camera&apos;s user and password, when it asks for them:</source>
        <translation>Benutzer und Passwort der Kamera, falls sie danach fragt:</translation>
    </message>
    <message>
        <source>Site &amp;title</source>
        <translation>Seiten&amp;titel</translation>
    </message>
    <message>
        <source>&amp;User</source>
        <translation>&amp;Benutzer</translation>
    </message>
    <message>
        <source>&amp;Password</source>
        <translation>&amp;Passwort</translation>
    </message>
</context>
<context>
    <name>TCollectingPage</name>
    <message>
        <source>Disk Guard</source>
        <translation>Speicherplatzschutz</translation>
    </message>
    <message>
        <source>Stop saving below MB free (zero none)</source>
        <translation>Speichern anhalten unter MB frei (null: nie)</translation>
    </message>
    <message>
        <source>Camera Alerts</source>
        <translation>Kamera-Warnungen</translation>
    </message>
    <message>
        <source>Alert after visits in a row (zero none)</source>
        <translation>Warnen nach Besuchen in Folge (null: nie)</translation>
    </message>
    <message>
        <source>Alert command</source>
        <translation>Warnbefehl</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Place for Periods Following the Sun</source>
        <translation>Ort für Zeiträume nach dem Sonnenstand</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>Breitengrad</translation>
    </message>
    <message>
        <source>(decimal degrees, north positive; empty: not set)</source>
        <translation>(Dezimalgrad, Nord positiv; leer: nicht festgelegt)</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>Längengrad</translation>
    </message>
    <message>
        <source>(decimal degrees, east positive; empty: not set)</source>
        <translation>(Dezimalgrad, Ost positiv; leer: nicht festgelegt)</translation>
    </message>
    <message>
        <source>Latitude: %1 is not decimal degrees from -90 to 90 (north positive)</source>
        <translation>Breitengrad: %1 ist kein Dezimalgrad von -90 bis 90 (Nord positiv)</translation>
    </message>
    <message>
        <source>Longitude: %1 is not decimal degrees from -180 to 180 (east positive)</source>
        <translation>Längengrad: %1 ist kein Dezimalgrad von -180 bis 180 (Ost positiv)</translation>
    </message>
</context>
<context>
    <name>TCommunicationsPage</name>
    <message>
        <source>Dial-Up Networking</source>
        <translation>DFÜ-Netzwerk</translation>
    </message>
    <message>
        <source>Use Dial-Up Networking (RAS)</source>
        <translation>DFÜ-Netzwerk verwenden (RAS)</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Properities</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Erstellen</translation>
    </message>
    <message>
        <source>Logon Name</source>
        <translation>Anmeldename</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Auto Disconnect Mins (zero none)</source>
        <translation>Automatisch trennen nach Min. (null: nie)</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>Proxy Server</source>
        <translation>Proxyserver</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Maximum Sessions</source>
        <translation>Höchstzahl Sitzungen</translation>
    </message>
    <message>
        <source>DUN Logon Information Must Be Completed</source>
        <translation>Die DFÜ-Anmeldedaten müssen vollständig sein</translation>
    </message>
    <message>
        <source>Proxy Port must be a number from 1 to 65535</source>
        <translation>Der Proxy-Port muss eine Zahl von 1 bis 65535 sein</translation>
    </message>
</context>
<context>
    <name>TConvFilterDialog</name>
    <message>
        <source>Sharpen</source>
        <translation>Schärfen</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Smooth</source>
        <translation>Glätten</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Weichzeichnen</translation>
    </message>
    <message>
        <source>Contour</source>
        <translation>Kontur</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>Radius</translation>
    </message>
    <message>
        <source>Std. deviation</source>
        <translation>Standardabweichung</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>Stärke</translation>
    </message>
    <message>
        <source>White</source>
        <translation>Weiß</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Schwarz</translation>
    </message>
</context>
<context>
    <name>TDebugForm</name>
    <message>
        <source>Debug Window</source>
        <translation>Debug-Fenster</translation>
    </message>
</context>
<context>
    <name>TDisForm</name>
    <message>
        <source>Disconnection Warning</source>
        <translation>Warnung vor dem Trennen</translation>
    </message>
    <message>
        <source>The session has reached the specified maximum period and will shortly be automatically disconnected unless Reset </source>
        <translation>Die Sitzung hat die festgelegte Höchstdauer erreicht und wird in Kürze automatisch getrennt, sofern nicht „Zurücksetzen“ gewählt wird. </translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
</context>
<context>
    <name>TEditForm</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation>&amp;Drucken...</translation>
    </message>
    <message>
        <source>P&amp;rint Setup...</source>
        <translation>Drucker&amp;einrichtung...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>Paste &amp;Special...</source>
        <translation>&amp;Inhalte einfügen...</translation>
    </message>
    <message>
        <source>C&amp;rop</source>
        <translation>&amp;Zuschneiden</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>Ver&amp;größern</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>Ver&amp;kleinern</translation>
    </message>
    <message>
        <source>&amp;Prev Image</source>
        <translation>&amp;Vorheriges Bild</translation>
    </message>
    <message>
        <source>&amp;Next Image</source>
        <translation>&amp;Nächstes Bild</translation>
    </message>
    <message>
        <source>Slide Show</source>
        <translation>Diaschau</translation>
    </message>
    <message>
        <source>Add &amp;Text</source>
        <translation>&amp;Text hinzufügen</translation>
    </message>
    <message>
        <source>Set Text &amp;Font</source>
        <translation>Text&amp;schrift festlegen</translation>
    </message>
    <message>
        <source>Add &amp;Border</source>
        <translation>&amp;Rahmen hinzufügen</translation>
    </message>
    <message>
        <source>Set Borde&amp;r Colour</source>
        <translation>Rahmen&amp;farbe festlegen</translation>
    </message>
    <message>
        <source>&amp;Brightness, Contrast, Gamma...</source>
        <translation>&amp;Helligkeit, Kontrast, Gamma...</translation>
    </message>
    <message>
        <source>&amp;Red, Green, Blue...</source>
        <translation>Rot, Grün, &amp;Blau...</translation>
    </message>
    <message>
        <source>&amp;Cyan, Magenta, Yellow...</source>
        <translation>&amp;Cyan, Magenta, Gelb...</translation>
    </message>
    <message>
        <source>&amp;Hue, Luminosity, Saturation...</source>
        <translation>F&amp;arbton, Luminanz, Sättigung...</translation>
    </message>
    <message>
        <source>Hue, Saturation, &amp;Value...</source>
        <translation>Farbton, Sätt&amp;igung, Hellwert...</translation>
    </message>
    <message>
        <source>&amp;Grayscale...</source>
        <translation>Graust&amp;ufen...</translation>
    </message>
    <message>
        <source>&amp;Negative...</source>
        <translation>&amp;Negativ...</translation>
    </message>
    <message>
        <source>&amp;Sharpen...</source>
        <translation>Schärf&amp;en...</translation>
    </message>
    <message>
        <source>&amp;Detail...</source>
        <translation>&amp;Details...</translation>
    </message>
    <message>
        <source>S&amp;mooth...</source>
        <translation>&amp;Glätten...</translation>
    </message>
    <message>
        <source>Bl&amp;ur...</source>
        <translation>&amp;Weichzeichnen...</translation>
    </message>
    <message>
        <source>Con&amp;tour...</source>
        <translation>&amp;Kontur...</translation>
    </message>
    <message>
        <source>&amp;Operations</source>
        <translation>&amp;Operationen</translation>
    </message>
    <message>
        <source>&amp;Luminosity, Blue, Red..</source>
        <translation>&amp;Luminanz, Blau, Rot...</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;View/Edit Images</source>
        <translation>Bilder &amp;anzeigen/bearbeiten</translation>
    </message>
    <message>
        <source>Cro&amp;p</source>
        <translation>&amp;Zuschneiden</translation>
    </message>
    <message>
        <source>&amp;Luminosity, Blue, Red...</source>
        <translation>&amp;Luminanz, Blau, Rot...</translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation>Bild öffnen</translation>
    </message>
    <message>
        <source>Save Image</source>
        <translation>Bild speichern</translation>
    </message>
    <message>
        <source>Save Image As </source>
        <translation>Bild speichern unter </translation>
    </message>
    <message>
        <source>Print Image</source>
        <translation>Bild drucken</translation>
    </message>
    <message>
        <source>Zoom In (Enlarge)</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom Out (Shrink)</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>View Previous Image</source>
        <translation>Vorheriges Bild zeigen</translation>
    </message>
    <message>
        <source>View Next Image</source>
        <translation>Nächstes Bild zeigen</translation>
    </message>
    <message>
        <source>Slide Show forward from Current Image</source>
        <translation>Diaschau ab dem aktuellen Bild</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Image files|*.bmp; *.dib; *.jif; *.jpeg; *.jpg; *.pbm; *.pcx; *.pgm; *.png; *.ppm; *.rle; *.tga; *.tif; *.tiff|BMP - Bitmap|*.bmp|DIB - Bitmap|*.dib|JIF - JPEG (JFIF compliant)|*.jif|JPEG - JPEG (JFIF compliant)|*.jpeg|JPG - JPEG (JFIF compliant)|*.jpg|PBM - Portable Bitmap|*.pbm|PCX - Paintbrush|*.pcx|PGM - Portable Graymap|*.pgm|PNG - Portable Network Graphics|*.png|PPM - Portable Pixelmap|*.ppm|RLE - Bitmap|*.rle|TGA - Truevision Targa|*.tga|TIF - Tagged Image File Format|*.tif|TIFF - Tagged Image File Format|*.tiff|All files|*.*</source>
        <translation>Bilddateien|*.bmp; *.dib; *.jif; *.jpeg; *.jpg; *.pbm; *.pcx; *.pgm; *.png; *.ppm; *.rle; *.tga; *.tif; *.tiff|BMP - Bitmap|*.bmp|DIB - Bitmap|*.dib|JIF - JPEG (JFIF-konform)|*.jif|JPEG - JPEG (JFIF-konform)|*.jpeg|JPG - JPEG (JFIF-konform)|*.jpg|PBM - Portable Bitmap|*.pbm|PCX - Paintbrush|*.pcx|PGM - Portable Graymap|*.pgm|PNG - Portable Network Graphics|*.png|PPM - Portable Pixelmap|*.ppm|RLE - Bitmap|*.rle|TGA - Truevision Targa|*.tga|TIF - Tagged Image File Format|*.tif|TIFF - Tagged Image File Format|*.tiff|Alle Dateien|*.*</translation>
    </message>
    <message>
        <source>BMP - Bitmap|*.bmp|JPG - JPEG (JFIF compliant)|*.jpg|PBM - Portable Bitmap|*.pbm|PGM - Portable Graymap|*.pgm|PNG - Portable Network Graphics|*.png|PPM - Portable Pixelmap|*.ppm|TGA - Truevision Targa|*.tga|TIF - Tagged Image File Format|*.tif|</source>
        <translation>BMP - Bitmap|*.bmp|JPG - JPEG (JFIF-konform)|*.jpg|PBM - Portable Bitmap|*.pbm|PGM - Portable Graymap|*.pgm|PNG - Portable Network Graphics|*.png|PPM - Portable Pixelmap|*.ppm|TGA - Truevision Targa|*.tga|TIF - Tagged Image File Format|*.tif|</translation>
    </message>
    <message>
        <source>View/Edit Image</source>
        <translation>Bild anzeigen/bearbeiten</translation>
    </message>
    <message>
        <source>Printing failed</source>
        <translation>Drucken fehlgeschlagen</translation>
    </message>
    <message>
        <source>Image was Modified, Ignore Changes?</source>
        <translation>Das Bild wurde geändert. Änderungen verwerfen?</translation>
    </message>
    <message>
        <source>View/Edit Images</source>
        <translation>Bilder anzeigen/bearbeiten</translation>
    </message>
    <message>
        <source>Text </source>
        <translation>Text </translation>
    </message>
    <message>
        <source>Text to Add</source>
        <translation>Hinzuzufügender Text</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
</context>
<context>
    <name>TEngineTexts</name>
    <message>
        <source>DUN:</source>
        <translation>DFÜ:</translation>
    </message>
    <message>
        <source>DUN: Not Installed</source>
        <translation>DFÜ: nicht installiert</translation>
    </message>
    <message>
        <source>DUN: Offline</source>
        <translation>DFÜ: offline</translation>
    </message>
    <message>
        <source>DUN: %1 - %2</source>
        <translation>DFÜ: %1 - %2</translation>
    </message>
    <message>
        <source>Sessions: All Idle</source>
        <translation>Sitzungen: alle frei</translation>
    </message>
    <message>
        <source>Sessions: %1</source>
        <translation>Sitzungen: %1</translation>
    </message>
    <message>
        <source>Single Continuous</source>
        <translation>Einzeln fortlaufend</translation>
    </message>
    <message>
        <source>Multiple Continuous</source>
        <translation>Mehrere fortlaufend</translation>
    </message>
    <message>
        <source>Multiple Auto</source>
        <translation>Mehrere automatisch</translation>
    </message>
    <message>
        <source>All Once</source>
        <translation>Alle einmal</translation>
    </message>
    <message>
        <source>%1 space left %2</source>
        <translation>Frei auf %1: %2</translation>
    </message>
    <message>
        <source>Waiting for Sessions to Stop</source>
        <translation>Warte auf das Ende der Sitzungen</translation>
    </message>
    <message>
        <source>No More Free Sessions</source>
        <translation>Keine freien Sitzungen mehr</translation>
    </message>
    <message>
        <source>No Sites Have Auto Collection Specified</source>
        <translation>Für keine Seite ist der automatische Abruf eingestellt</translation>
    </message>
    <message>
        <source>Must Select a Session to Stop</source>
        <translation>Bitte die zu stoppende Sitzung auswählen</translation>
    </message>
    <message>
        <source>Waiting for Connection</source>
        <translation>Warte auf Verbindung</translation>
    </message>
    <message>
        <source>Connection Failed - %1</source>
        <translation>Verbindung fehlgeschlagen - %1</translation>
    </message>
    <message>
        <source>Connection Terminated</source>
        <translation>Verbindung getrennt</translation>
    </message>
    <message>
        <source>Must Define a Web Cam Site First</source>
        <translation>Bitte zuerst eine Webcam-Seite festlegen</translation>
    </message>
    <message>
        <source>Loading Web Cam Site Details</source>
        <translation>Webcam-Seitendetails werden geladen</translation>
    </message>
    <message>
        <source>Saving WebCam Site Details</source>
        <translation>Webcam-Seitendetails werden gespeichert</translation>
    </message>
    <message>
        <source>Close Down Dial-Up Connection?</source>
        <translation>Die Wählverbindung trennen?</translation>
    </message>
    <message>
        <source>Connection: %1
DUN Logon Details Need Completion
Cancel Connection?</source>
        <translation>Verbindung: %1
Die DFÜ-Anmeldedaten sind unvollständig
Verbindung abbrechen?</translation>
    </message>
    <message>
        <source>RAS Failure, Terminating</source>
        <translation>DFÜ-Fehler, das Programm wird beendet</translation>
    </message>
    <message>
        <source>No Image to Display</source>
        <translation>Kein Bild zum Anzeigen</translation>
    </message>
    <message>
        <source>Saved OK, But Too Many Images to Display</source>
        <translation>Gespeichert, aber zu viele Bilder zum Anzeigen</translation>
    </message>
    <message>
        <source>Image %1Wx%2H</source>
        <translation>Bild %1B×%2H</translation>
    </message>
    <message>
        <source>%1 space left %2 - Not saved: disk full</source>
        <translation>Frei auf %1: %2 - Nicht gespeichert: Datenträger voll</translation>
    </message>
    <message>
        <source>%1 space left %2 - Not saved: less than %3 MB free</source>
        <translation>Frei auf %1: %2 - Nicht gespeichert: weniger als %3 MB frei</translation>
    </message>
    <message>
        <source>Image at %1, age %2 min(s)</source>
        <translation>Bild von %1, Alter %2 Min.</translation>
    </message>
    <message>
        <source>Image at %1, age %2 hour(s)</source>
        <translation>Bild von %1, Alter %2 Std.</translation>
    </message>
    <message>
        <source>Image at %1, age days</source>
        <translation>Bild von %1, mehrere Tage alt</translation>
    </message>
    <message>
        <source>%1: Idle</source>
        <translation>%1: frei</translation>
    </message>
    <message>
        <source>%1: %2 - Contacting Server</source>
        <translation>%1: %2 - Verbinde mit Server</translation>
    </message>
    <message>
        <source>%1: %2 - Contacted Server, Getting Header</source>
        <translation>%1: %2 - Server erreicht, lade Kopfzeilen</translation>
    </message>
    <message>
        <source>%1: %2 - Getting Body, size %3</source>
        <translation>%1: %2 - Lade Inhalt, Größe %3</translation>
    </message>
    <message>
        <source>%1: %2 - Getting %3 of %4</source>
        <translation>%1: %2 - Lade %3 von %4</translation>
    </message>
    <message>
        <source>%1: %2 - Getting %3</source>
        <translation>%1: %2 - Lade %3</translation>
    </message>
    <message>
        <source>%1: %2 - Finished Request, actual %3</source>
        <translation>%1: %2 - Abruf beendet, tatsächlich %3</translation>
    </message>
</context>
<context>
    <name>TFilterDialog</name>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
</context>
<context>
    <name>TFindCamerasForm</name>
    <message>
        <source>Find Cameras</source>
        <translation>Kameras finden</translation>
    </message>
    <message>
        <source>Cameras on the local network that answer ONVIF discovery:</source>
        <translation>Kameras im lokalen Netz, die auf die ONVIF-Suche antworten:</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>Device &amp;address</source>
        <translation>Geräte&amp;adresse</translation>
    </message>
    <message>
        <source>http://camera/onvif/device_service</source>
        <translation>http://camera/onvif/device_service</translation>
    </message>
    <message>
        <source>&amp;Search Again</source>
        <translation>Erneut &amp;suchen</translation>
    </message>
    <message>
        <source>&amp;Add as Site...</source>
        <translation>Als Seite &amp;hinzufügen...</translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation>(kein Name)</translation>
    </message>
    <message>
        <source>Cannot search the network: %1</source>
        <translation>Das Netz kann nicht durchsucht werden: %1</translation>
    </message>
    <message>
        <source>No camera answered. A camera on another network can be added by its device address.</source>
        <translation>Keine Kamera hat geantwortet. Eine Kamera in einem anderen Netz lässt sich über ihre Geräteadresse hinzufügen.</translation>
    </message>
    <message numerus="yes">
        <source>%n camera(s) found.</source>
        <translation>
            <numerusform>%n Kamera gefunden.</numerusform>
            <numerusform>%n Kameras gefunden.</numerusform>
        </translation>
    </message>
    <message>
        <source>Searching the local network for cameras...</source>
        <translation>Das lokale Netz wird nach Kameras durchsucht...</translation>
    </message>
    <message>
        <source>The site needs a title.</source>
        <translation>Die Seite braucht einen Titel.</translation>
    </message>
    <message>
        <source>A site %1 exists already.</source>
        <translation>Eine Seite %1 gibt es bereits.</translation>
    </message>
    <message>
        <source>The camera did not tell its addresses: %1</source>
        <translation>Die Kamera hat ihre Adressen nicht genannt: %1</translation>
    </message>
    <message>
        <source>The camera has no picture address.</source>
        <translation>Die Kamera hat keine Bildadresse.</translation>
    </message>
    <message>
        <source>Asking %1 for its profiles...</source>
        <translation>%1 wird nach seinen Profilen gefragt...</translation>
    </message>
    <message>
        <source>Added site %1: %2</source>
        <translation>Seite %1 hinzugefügt: %2</translation>
    </message>
    <message>
        <source>Chosen: %1</source>
        <translation>Gewählt: %1</translation>
    </message>
    <message>
        <source>&amp;Use Camera...</source>
        <translation>Kamera &amp;übernehmen...</translation>
    </message>
</context>
<context>
    <name>TGrayScaleFilterDialog</name>
    <message>
        <source>Grayscale Filter</source>
        <translation>Graustufenfilter</translation>
    </message>
    <message>
        <source>RGB weighting</source>
        <translation>RGB-Gewichtung</translation>
    </message>
</context>
<context>
    <name>THLSFilterDialog</name>
    <message>
        <source>HLS Filter</source>
        <translation>HLS-Filter</translation>
    </message>
    <message>
        <source>L</source>
        <translation>L</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
</context>
<context>
    <name>THSVFilterDialog</name>
    <message>
        <source>HSV Filter</source>
        <translation>HSV-Filter</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
</context>
<context>
    <name>THealth</name>
    <message>
        <source>Camera offline: its last visits failed</source>
        <translation>Kamera offline: Die letzten Besuche sind fehlgeschlagen</translation>
    </message>
    <message>
        <source>Camera stale: its last visits brought no fresh picture</source>
        <translation>Kamera steht still: Die letzten Besuche brachten kein neues Bild</translation>
    </message>
</context>
<context>
    <name>THelpWindow</name>
    <message>
        <source>Reruvudod Help</source>
        <translation>Reruvudod-Hilfe</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>THueFilterDialog</name>
    <message>
        <source>H</source>
        <translation>H</translation>
    </message>
</context>
<context>
    <name>TImageProcPage</name>
    <message>
        <source>Caption Pictures</source>
        <translation>Bilder beschriften</translation>
    </message>
    <message>
        <source>JEPG Save Quality</source>
        <translation>JPEG-Speicherqualität</translation>
    </message>
    <message>
        <source>(higher better but larger)</source>
        <translation>(höher ist besser, aber größer)</translation>
    </message>
    <message>
        <source>Caption Mask</source>
        <translation>Beschriftungsmaske</translation>
    </message>
    <message>
        <source>Test Mask</source>
        <translation>Maske testen</translation>
    </message>
    <message>
        <source>Caption Sample</source>
        <translation>Beschriftungsbeispiel</translation>
    </message>
    <message>
        <source>Caption Font</source>
        <translation>Beschriftungsschrift</translation>
    </message>
    <message>
        <source>Add Border</source>
        <translation>Rahmen hinzufügen</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Image Enhancement :</source>
        <translation>Bildverbesserung:</translation>
    </message>
    <message>
        <source>Auto Correct</source>
        <translation>Automatisch korrigieren</translation>
    </message>
    <message>
        <source>Corrections</source>
        <translation>Korrekturen</translation>
    </message>
    <message>
        <source>Correction: Brightness</source>
        <translation>Korrektur: Helligkeit</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Unable to load last image</source>
        <translation>Das letzte Bild kann nicht geladen werden</translation>
    </message>
</context>
<context>
    <name>TImageSavingPage</name>
    <message>
        <source>Save Directory</source>
        <translation>Speicherordner</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Browse Save Directory</source>
        <translation>Speicherordner wählen</translation>
    </message>
    <message>
        <source>File Naming</source>
        <translation>Dateibenennung</translation>
    </message>
    <message>
        <source>Server Time</source>
        <translation>Serverzeit</translation>
    </message>
    <message>
        <source>Local Time</source>
        <translation>Ortszeit</translation>
    </message>
    <message>
        <source>Sequentially</source>
        <translation>Fortlaufend nummeriert</translation>
    </message>
    <message>
        <source>Time File Mask</source>
        <translation>Zeitmaske für Dateinamen</translation>
    </message>
    <message>
        <source>Test File Name</source>
        <translation>Dateinamen testen</translation>
    </message>
    <message>
        <source>Sample File Name</source>
        <translation>Beispiel-Dateiname</translation>
    </message>
    <message>
        <source>Sequential File: Prefix</source>
        <translation>Fortlaufende Datei: Präfix</translation>
    </message>
    <message>
        <source>Next Number</source>
        <translation>Nächste Nummer</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>Keep Pictures</source>
        <translation>Bilder aufbewahren</translation>
    </message>
    <message>
        <source>Delete After</source>
        <translation>Löschen nach</translation>
    </message>
    <message>
        <source>Delete Pictures After (days)</source>
        <translation>Bilder löschen nach (Tagen)</translation>
    </message>
    <message>
        <source> days</source>
        <translation> Tagen</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Keep Under</source>
        <translation>Begrenzen auf</translation>
    </message>
    <message>
        <source>Keep Pictures Under (MiB)</source>
        <translation>Bilder begrenzen auf (MiB)</translation>
    </message>
    <message>
        <source> MiB</source>
        <translation> MiB</translation>
    </message>
    <message>
        <source>No Limit</source>
        <translation>Unbegrenzt</translation>
    </message>
    <message>
        <source>Time-Lapse</source>
        <translation>Zeitraffer</translation>
    </message>
    <message>
        <source>Video of Each Day at</source>
        <translation>Video jedes Tages um</translation>
    </message>
    <message>
        <source>Video of Each Day</source>
        <translation>Video jedes Tages</translation>
    </message>
    <message>
        <source>into timelapse/ of the save directory</source>
        <translation>in timelapse/ im Speicherordner</translation>
    </message>
    <message>
        <source>Publish</source>
        <translation>Veröffentlichen</translation>
    </message>
    <message>
        <source>Copy to File</source>
        <translation>In Datei kopieren</translation>
    </message>
    <message>
        <source>Publish: Copy to File</source>
        <translation>Veröffentlichen: In Datei kopieren</translation>
    </message>
    <message>
        <source>Upload URL</source>
        <translation>Upload-Adresse</translation>
    </message>
    <message>
        <source>Publish: Upload URL</source>
        <translation>Veröffentlichen: Upload-Adresse</translation>
    </message>
    <message>
        <source>sftp://, ftp://, ftps:// or https://</source>
        <translation>sftp://, ftp://, ftps:// oder https://</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Publish: Name</source>
        <translation>Veröffentlichen: Name</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Publish: Password</source>
        <translation>Veröffentlichen: Passwort</translation>
    </message>
    <message>
        <source>Server Pin</source>
        <translation>Server-Pin</translation>
    </message>
    <message>
        <source>Publish: Server Pin</source>
        <translation>Veröffentlichen: Server-Pin</translation>
    </message>
    <message>
        <source>sha256//... for a self-signed server</source>
        <translation>sha256//... für einen Server mit selbstsigniertem Zertifikat</translation>
    </message>
    <message>
        <source>Video of Each Day at: %1 is not a time</source>
        <translation>Video jedes Tages um: %1 ist keine Uhrzeit</translation>
    </message>
    <message>
        <source>Copy to File must be a full path</source>
        <translation>In Datei kopieren: Bitte einen vollständigen Pfad angeben</translation>
    </message>
    <message>
        <source>Copy to File names a directory</source>
        <translation>In Datei kopieren: Das ist ein Ordner</translation>
    </message>
    <message>
        <source>Upload URL must start with sftp://, ftp://, ftps:// or https://</source>
        <translation>Die Upload-Adresse muss mit sftp://, ftp://, ftps:// oder https:// beginnen</translation>
    </message>
    <message>
        <source>Upload URL names no server</source>
        <translation>Die Upload-Adresse nennt keinen Server</translation>
    </message>
</context>
<context>
    <name>TImagesPage</name>
    <message>
        <source>Default Image Directory</source>
        <translation>Standard-Bilderordner</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>JEPG Save Quality</source>
        <translation>JPEG-Speicherqualität</translation>
    </message>
    <message>
        <source>(higher better but larger file)</source>
        <translation>(höher ist besser, aber die Datei größer)</translation>
    </message>
    <message>
        <source>Sound for new pictures</source>
        <translation>Ton für neue Bilder</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Testen</translation>
    </message>
    <message>
        <source>Automatically Create Directories</source>
        <translation>Ordner automatisch anlegen</translation>
    </message>
    <message>
        <source>Use Site Directory</source>
        <translation>Ordner der Seite verwenden</translation>
    </message>
    <message>
        <source>Site Directory If Set </source>
        <translation>Ordner der Seite, falls festgelegt </translation>
    </message>
    <message>
        <source>Ignore Site Directory</source>
        <translation>Ordner der Seite nicht beachten</translation>
    </message>
    <message>
        <source>Download Timeout</source>
        <translation>Zeitlimit für Downloads</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keines</translation>
    </message>
    <message>
        <source>Specified Seconds</source>
        <translation>Festgelegte Sekunden</translation>
    </message>
    <message>
        <source>Collection Interval</source>
        <translation>Abrufintervall</translation>
    </message>
    <message>
        <source>Download timeout seconds</source>
        <translation>Zeitlimit für Downloads in Sekunden</translation>
    </message>
    <message>
        <source>Ignore File Size Errors</source>
        <translation>Dateigrößenfehler nicht beachten</translation>
    </message>
    <message>
        <source>Sounds (*.wav *.ogg *.oga);;All files (*)</source>
        <translation>Klänge (*.wav *.ogg *.oga);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Image Save Directory Not Found</source>
        <translation>Der Speicherordner für Bilder wurde nicht gefunden</translation>
    </message>
</context>
<context>
    <name>TInfoPage</name>
    <message>
        <source>Access Time (local): Last</source>
        <translation>Zugriffszeit (lokal): Letzter</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Nächster</translation>
    </message>
    <message>
        <source>Last Image: Time (server)</source>
        <translation>Letztes Bild: Zeit (Server)</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>Dateigröße</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Last Updated</source>
        <translation>Zuletzt aktualisiert</translation>
    </message>
</context>
<context>
    <name>TLogForm</name>
    <message>
        <source>Web Cam Visit Log</source>
        <translation>Webcam-Besuchsprotokoll</translation>
    </message>
</context>
<context>
    <name>TMImagesForm</name>
    <message>
        <source>Web Cam Site Pictures</source>
        <translation>Bilder der Webcam-Seiten</translation>
    </message>
    <message>
        <source>PageControl</source>
        <translation>Registerkarten</translation>
    </message>
    <message>
        <source>Sheet%1</source>
        <translation>Blatt%1</translation>
    </message>
    <message>
        <source>Failed to Display Image</source>
        <translation>Bild kann nicht angezeigt werden</translation>
    </message>
    <message>
        <source>Site: </source>
        <translation>Seite: </translation>
    </message>
    <message>
        <source>No web cam sites yet — Settings → Define Web Cam Sites, or import the demo sites</source>
        <translation>Noch keine Webcam-Seiten — Einstellungen → Webcam-Seiten festlegen, oder die Demo-Seiten importieren</translation>
    </message>
    <message>
        <source>&amp;Define Web Cam Sites...</source>
        <translation>Webcam-Seiten &amp;festlegen...</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Siingle &amp;Once</source>
        <translation>Einzelne Seite &amp;einmal</translation>
    </message>
    <message>
        <source>Get latest image from a single site</source>
        <translation>Das neueste Bild einer einzelnen Seite holen</translation>
    </message>
    <message>
        <source>Single Once</source>
        <translation>Einzelne Seite einmal</translation>
    </message>
    <message>
        <source>Single Con&amp;tinuous</source>
        <translation>Einzelne Seite &amp;fortlaufend</translation>
    </message>
    <message>
        <source>Keep getting images from a single site</source>
        <translation>Fortlaufend Bilder einer einzelnen Seite holen</translation>
    </message>
    <message>
        <source>Single Continuous</source>
        <translation>Einzelne Seite fortlaufend</translation>
    </message>
    <message>
        <source>&amp;Multiple Continuous</source>
        <translation>&amp;Mehrere Seiten fortlaufend</translation>
    </message>
    <message>
        <source>Keep getting images from selected multiple sites</source>
        <translation>Fortlaufend Bilder mehrerer ausgewählter Seiten holen</translation>
    </message>
    <message>
        <source>Multiple Continuous</source>
        <translation>Mehrere Seiten fortlaufend</translation>
    </message>
    <message>
        <source>Multiple &amp;Auto</source>
        <translation>Mehrere Seiten &amp;automatisch</translation>
    </message>
    <message>
        <source>Keep getting images from pre-defined multiple sites</source>
        <translation>Fortlaufend Bilder der dafür festgelegten Seiten holen</translation>
    </message>
    <message>
        <source>Multiple Auto</source>
        <translation>Mehrere Seiten automatisch</translation>
    </message>
    <message>
        <source>A&amp;ll Once</source>
        <translation>A&amp;lle Seiten einmal</translation>
    </message>
    <message>
        <source>Get latest image from all sites once</source>
        <translation>Von allen Seiten einmal das neueste Bild holen</translation>
    </message>
    <message>
        <source>All Once</source>
        <translation>Alle Seiten einmal</translation>
    </message>
    <message>
        <source>&amp;Stop Session</source>
        <translation>&amp;Sitzung stoppen</translation>
    </message>
    <message>
        <source>Stop the download session selected in the session status window</source>
        <translation>Die im Sitzungsstatus-Fenster gewählte Download-Sitzung stoppen</translation>
    </message>
    <message>
        <source>Stop Session</source>
        <translation>Sitzung stoppen</translation>
    </message>
    <message>
        <source>Sto&amp;p Cont/Auto</source>
        <translation>Fortlaufend/Automatik sto&amp;ppen</translation>
    </message>
    <message>
        <source>Stop continuous or automatic collection</source>
        <translation>Fortlaufenden oder automatischen Abruf stoppen</translation>
    </message>
    <message>
        <source>Stop Continuous/Auto</source>
        <translation>Fortlaufend/Automatik stoppen</translation>
    </message>
    <message>
        <source>Clear &amp;Images</source>
        <translation>Bilder lee&amp;ren</translation>
    </message>
    <message>
        <source>Clear the pictures from the images window</source>
        <translation>Die Bilder aus dem Bilderfenster entfernen</translation>
    </message>
    <message>
        <source>Close &amp;DUN/RAS</source>
        <translation>&amp;DFÜ-Verbindung trennen</translation>
    </message>
    <message>
        <source>Stop collection and hang up the dial-up connection</source>
        <translation>Abruf stoppen und die Wählverbindung trennen</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Stop collection and end the program</source>
        <translation>Abruf stoppen und das Programm beenden</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>View &amp;Home Page</source>
        <translation>&amp;Homepage anzeigen</translation>
    </message>
    <message>
        <source>Show the home page of the selected site in the web browser</source>
        <translation>Die Homepage der gewählten Seite im Webbrowser zeigen</translation>
    </message>
    <message>
        <source>Site Home Page</source>
        <translation>Homepage der Seite</translation>
    </message>
    <message>
        <source>View/Edit &amp;Images</source>
        <translation>Bilder anzeigen/&amp;bearbeiten</translation>
    </message>
    <message>
        <source>Open a saved picture in the picture editor</source>
        <translation>Ein gespeichertes Bild in der Bildbearbeitung öffnen</translation>
    </message>
    <message>
        <source>View/Edit Images</source>
        <translation>Bilder anzeigen/bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Define Web Cam Sites</source>
        <translation>Webcam-Seiten &amp;festlegen</translation>
    </message>
    <message>
        <source>Add, change or delete web cam sites</source>
        <translation>Webcam-Seiten hinzufügen, ändern oder löschen</translation>
    </message>
    <message>
        <source>Define WebCams</source>
        <translation>Webcams festlegen</translation>
    </message>
    <message>
        <source>&amp;Program Preferences</source>
        <translation>&amp;Programmeinstellungen</translation>
    </message>
    <message>
        <source>Change the program&apos;s settings</source>
        <translation>Die Einstellungen des Programms ändern</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Arrange, Style 1</source>
        <translation>&amp;Anordnen, Stil 1</translation>
    </message>
    <message>
        <source>Arrange the windows: pictures on the left, the others in a column</source>
        <translation>Fenster anordnen: Bilder links, die übrigen in einer Spalte</translation>
    </message>
    <message>
        <source>&amp;Web Cam Images Window</source>
        <translation>&amp;Webcam-Bilderfenster</translation>
    </message>
    <message>
        <source>Show or minimise the window of the newest pictures</source>
        <translation>Das Fenster der neuesten Bilder zeigen oder minimieren</translation>
    </message>
    <message>
        <source>Session Status Window</source>
        <translation>Sitzungsstatus-Fenster</translation>
    </message>
    <message>
        <source>Show or minimise the window of the download sessions</source>
        <translation>Das Fenster der Download-Sitzungen zeigen oder minimieren</translation>
    </message>
    <message>
        <source>&amp;Debug Window</source>
        <translation>&amp;Debug-Fenster</translation>
    </message>
    <message>
        <source>Show or minimise the debug window; collections write debug lines while shown</source>
        <translation>Das Debug-Fenster zeigen oder minimieren; solange es sichtbar ist, schreiben die Abrufe Debug-Zeilen</translation>
    </message>
    <message>
        <source>&amp;Site Log Window</source>
        <translation>&amp;Seitenprotokoll-Fenster</translation>
    </message>
    <message>
        <source>Show or minimise the visit log</source>
        <translation>Das Besuchsprotokoll zeigen oder minimieren</translation>
    </message>
    <message>
        <source>&amp;Resize Images</source>
        <translation>Bilder &amp;einpassen</translation>
    </message>
    <message>
        <source>Fit pictures into the pictures window</source>
        <translation>Bilder in das Bilderfenster einpassen</translation>
    </message>
    <message>
        <source>Show &amp;Most Recent</source>
        <translation>Neuestes Bild &amp;zeigen</translation>
    </message>
    <message>
        <source>Bring the page of each new picture to the front</source>
        <translation>Die Registerkarte jedes neuen Bildes nach vorn holen</translation>
    </message>
    <message>
        <source>Only &amp;Fresh Images</source>
        <translation>Nur &amp;neue Bilder</translation>
    </message>
    <message>
        <source>Show only pictures that changed since the last visit</source>
        <translation>Nur Bilder zeigen, die sich seit dem letzten Besuch geändert haben</translation>
    </message>
    <message>
        <source>&amp;Beep on Fresh</source>
        <translation>&amp;Ton bei neuem Bild</translation>
    </message>
    <message>
        <source>Sound when a fresh picture arrives</source>
        <translation>Ein Ton, wenn ein neues Bild eintrifft</translation>
    </message>
    <message>
        <source>&amp;Ignore Duplicate Checks </source>
        <translation>Duplikatprüfung &amp;ignorieren </translation>
    </message>
    <message>
        <source>Take every picture, even one that looks unchanged</source>
        <translation>Jedes Bild übernehmen, auch eines, das unverändert aussieht</translation>
    </message>
    <message>
        <source>&amp;Tile</source>
        <translation>&amp;Nebeneinander</translation>
    </message>
    <message>
        <source>Tile the windows side by side</source>
        <translation>Die Fenster nebeneinander anordnen</translation>
    </message>
    <message>
        <source>&amp;Cascade</source>
        <translation>Über&amp;lappend</translation>
    </message>
    <message>
        <source>Cascade the windows</source>
        <translation>Die Fenster überlappend anordnen</translation>
    </message>
    <message>
        <source>View/Edit &amp;Image</source>
        <translation>Bild anzeigen/&amp;bearbeiten</translation>
    </message>
    <message>
        <source>Show the picture editor</source>
        <translation>Die Bildbearbeitung zeigen</translation>
    </message>
    <message>
        <source>Make &amp;Time-Lapse Video...</source>
        <translation>&amp;Zeitraffer-Video erstellen...</translation>
    </message>
    <message>
        <source>Make a video of a site&apos;s saved pictures</source>
        <translation>Ein Video aus den gespeicherten Bildern einer Seite erstellen</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>Show the help contents</source>
        <translation>Das Inhaltsverzeichnis der Hilfe zeigen</translation>
    </message>
    <message>
        <source>Main Windows</source>
        <translation>Hauptfenster</translation>
    </message>
    <message>
        <source>Help on the main window and its commands</source>
        <translation>Hilfe zum Hauptfenster und seinen Befehlen</translation>
    </message>
    <message>
        <source>&amp;What are Web Cams?</source>
        <translation>&amp;Was sind Webcams?</translation>
    </message>
    <message>
        <source>What web cams are and how they publish pictures</source>
        <translation>Was Webcams sind und wie sie Bilder veröffentlichen</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Misc</source>
        <translation>E&amp;xtras</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source> Site </source>
        <translation> Seite </translation>
    </message>
    <message>
        <source>Site</source>
        <translation>Seite</translation>
    </message>
    <message>
        <source>Reruvudod - Web Cam Picture Collection</source>
        <translation>Reruvudod - Webcam-Bildersammlung</translation>
    </message>
    <message>
        <source>DUN:</source>
        <translation>DFÜ:</translation>
    </message>
    <message>
        <source>Debug Window</source>
        <translation>Debug-Fenster</translation>
    </message>
    <message>
        <source>Web Cam Visit Log</source>
        <translation>Webcam-Besuchsprotokoll</translation>
    </message>
    <message>
        <source>Session Status </source>
        <translation>Sitzungsstatus </translation>
    </message>
    <message>
        <source>&amp;Find Cameras...</source>
        <translation>&amp;Kameras finden...</translation>
    </message>
    <message>
        <source>Find the cameras on the local network and add one as a site</source>
        <translation>Die Kameras im lokalen Netz finden und eine als Seite hinzufügen</translation>
    </message>
    <message>
        <source>Define a site first</source>
        <translation>Bitte zuerst eine Seite festlegen</translation>
    </message>
</context>
<context>
    <name>TMessageBoxAsker</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
</context>
<context>
    <name>TNegativeFilterDialog</name>
    <message>
        <source>Negative Filter</source>
        <translation>Negativfilter</translation>
    </message>
</context>
<context>
    <name>TPrefForm</name>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Registerkarten</translation>
    </message>
    <message>
        <source>Communications</source>
        <translation>Kommunikation</translation>
    </message>
    <message>
        <source>Browser</source>
        <translation>Browser</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>Collecting</source>
        <translation>Abruf</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>No sound file chosen</source>
        <translation>Keine Klangdatei gewählt</translation>
    </message>
    <message>
        <source>Sound file not found: %1</source>
        <translation>Klangdatei nicht gefunden: %1</translation>
    </message>
</context>
<context>
    <name>TPrefsPage</name>
    <message>
        <source>Default Image Directory</source>
        <translation>Standard-Bilderordner</translation>
    </message>
</context>
<context>
    <name>TRGBFilterDialog</name>
    <message>
        <source>RGB Filter</source>
        <translation>RGB-Filter</translation>
    </message>
    <message>
        <source>R</source>
        <translation>R</translation>
    </message>
    <message>
        <source>G</source>
        <translation>G</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
</context>
<context>
    <name>TSchedulesPage</name>
    <message>
        <source>Period 1</source>
        <translation>Zeitraum 1</translation>
    </message>
    <message>
        <source>Period 1 start</source>
        <translation>Beginn Zeitraum 1</translation>
    </message>
    <message>
        <source>to</source>
        <translation>bis</translation>
    </message>
    <message>
        <source>Period 1 end</source>
        <translation>Ende Zeitraum 1</translation>
    </message>
    <message>
        <source>Period 2</source>
        <translation>Zeitraum 2</translation>
    </message>
    <message>
        <source>Period 2 start</source>
        <translation>Beginn Zeitraum 2</translation>
    </message>
    <message>
        <source>Period 2 end</source>
        <translation>Ende Zeitraum 2</translation>
    </message>
    <message>
        <source>Period 3</source>
        <translation>Zeitraum 3</translation>
    </message>
    <message>
        <source>Period 3 start</source>
        <translation>Beginn Zeitraum 3</translation>
    </message>
    <message>
        <source>Period 3 end</source>
        <translation>Ende Zeitraum 3</translation>
    </message>
    <message>
        <source>Period 4</source>
        <translation>Zeitraum 4</translation>
    </message>
    <message>
        <source>Period 4 start</source>
        <translation>Beginn Zeitraum 4</translation>
    </message>
    <message>
        <source>Period 4 end</source>
        <translation>Ende Zeitraum 4</translation>
    </message>
    <message>
        <source>A start or end may be a time (08:30), sunrise or sunset, or either with an offset: sunrise+00:30, sunset-01:00.</source>
        <translation>Beginn und Ende sind eine Uhrzeit (08:30), sunrise (Sonnenaufgang) oder sunset (Sonnenuntergang), auch mit Abstand: sunrise+00:30, sunset-01:00.</translation>
    </message>
    <message>
        <source>Sunrise and Sunset</source>
        <translation>Sonnenaufgang und -untergang</translation>
    </message>
    <message>
        <source>Schedule %1 End</source>
        <translation>Ende Zeitraum %1</translation>
    </message>
    <message>
        <source>Schedule %1 Start</source>
        <translation>Beginn Zeitraum %1</translation>
    </message>
    <message>
        <source>%1: %2 is not a time</source>
        <translation>%1: %2 ist keine Uhrzeit</translation>
    </message>
    <message>
        <source>Place not set: sunrise and sunset need your latitude and longitude, set in Settings → Program Preferences. Until then a sunrise or sunset bound counts as the start or end of the day.</source>
        <translation>Ort nicht festgelegt: Sonnenaufgang und -untergang brauchen Ihren Breiten- und Längengrad, einzustellen unter Einstellungen → Programmeinstellungen. Bis dahin gilt eine Grenze bei sunrise oder sunset als Beginn oder Ende des Tages.</translation>
    </message>
    <message>
        <source>Today at %1, %2</source>
        <translation>Heute bei %1, %2</translation>
    </message>
    <message>
        <source>%1 the sun does not set: a period that follows it lasts all day.</source>
        <translation>%1 geht die Sonne nicht unter: Ein Zeitraum, der ihr folgt, dauert den ganzen Tag.</translation>
    </message>
    <message>
        <source>%1 the sun does not rise: a period that follows it waits for a sunrise.</source>
        <translation>%1 geht die Sonne nicht auf: Ein Zeitraum, der ihr folgt, wartet auf einen Sonnenaufgang.</translation>
    </message>
    <message>
        <source>%1: sunrise %2, sunset %3</source>
        <translation>%1: Sonnenaufgang %2, Sonnenuntergang %3</translation>
    </message>
</context>
<context>
    <name>TSelSiteForm</name>
    <message>
        <source>Select Multiple Sites</source>
        <translation>Mehrere Seiten auswählen</translation>
    </message>
    <message>
        <source>Sites</source>
        <translation>Seiten</translation>
    </message>
</context>
<context>
    <name>TSiteDetailsPage</name>
    <message>
        <source>Site Title</source>
        <translation>Seitentitel</translation>
    </message>
    <message>
        <source>Site URL</source>
        <translation>Seitenadresse</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Availablilty</source>
        <translation>Verfügbarkeit</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Kommentare</translation>
    </message>
    <message>
        <source>Time Difference  (hours)</source>
        <translation>Zeitunterschied (Stunden)</translation>
    </message>
    <message>
        <source>Disable Collection from Site</source>
        <translation>Abruf von dieser Seite deaktivieren</translation>
    </message>
    <message>
        <source>Certificate Pin (https)</source>
        <translation>Zertifikats-Pin (https)</translation>
    </message>
    <message>
        <source>sha256//... for a self-signed https camera</source>
        <translation>sha256//... für eine selbstsignierte https-Kamera</translation>
    </message>
    <message>
        <source>Test Site URL</source>
        <translation>Seitenadresse testen</translation>
    </message>
    <message>
        <source>Try the picture address</source>
        <translation>Die Bildadresse ausprobieren</translation>
    </message>
    <message>
        <source>Try Now</source>
        <translation>Jetzt testen</translation>
    </message>
    <message>
        <source>Fetch the picture address once with the name and password typed, saving nothing</source>
        <translation>Die Bildadresse einmal mit dem eingegebenen Namen und Passwort abrufen, ohne etwas zu speichern</translation>
    </message>
    <message>
        <source>Fetches the Image URL once with
the name and password typed
on Cam Image; saves nothing.</source>
        <translation>Ruft die Bildadresse einmal mit
dem unter „Kamerabild“ eingegebenen
Namen und Passwort ab; speichert nichts.</translation>
    </message>
    <message>
        <source>Try Now picture</source>
        <translation>Bild von „Jetzt testen“</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
</context>
<context>
    <name>TSitesForm</name>
    <message>
        <source>Define Web Cam Sites</source>
        <translation>Webcam-Seiten festlegen</translation>
    </message>
    <message>
        <source>Open Import File</source>
        <translation>Importdatei öffnen</translation>
    </message>
    <message>
        <source>Specifications (INI) (*.ini *.INI)</source>
        <translation>Seitenbeschreibungen (INI) (*.ini *.INI)</translation>
    </message>
    <message>
        <source>Save Export File As</source>
        <translation>Exportdatei speichern unter</translation>
    </message>
    <message>
        <source>Export Specific Sites</source>
        <translation>Bestimmte Seiten exportieren</translation>
    </message>
    <message>
        <source>Starting Date</source>
        <translation>Ab Datum</translation>
    </message>
    <message>
        <source>Caption Font</source>
        <translation>Beschriftungsschrift</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Save Directory</source>
        <translation>Speicherordner</translation>
    </message>
    <message>
        <source>Sites</source>
        <translation>Seiten</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Übernehmen</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>&amp;Import</source>
        <translation>&amp;Importieren</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>&amp;Exportieren</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Site Details</source>
        <translation>Seitendetails</translation>
    </message>
    <message>
        <source>Cam Image</source>
        <translation>Kamerabild</translation>
    </message>
    <message>
        <source>Image Saving</source>
        <translation>Bildspeicherung</translation>
    </message>
    <message>
        <source>Image Proc</source>
        <translation>Bildverarbeitung</translation>
    </message>
    <message>
        <source>Schedules</source>
        <translation>Zeitpläne</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Import Default Cam Sites?</source>
        <translation>Die vorgegebenen Webcam-Seiten importieren?</translation>
    </message>
    <message>
        <source>Illegal Site Details, Delete? - </source>
        <translation>Ungültige Seitendetails, löschen? - </translation>
    </message>
    <message>
        <source>Save Changes to Site - </source>
        <translation>Änderungen speichern für Seite - </translation>
    </message>
    <message>
        <source>Image Save Directory Not Found</source>
        <translation>Der Speicherordner für Bilder wurde nicht gefunden</translation>
    </message>
    <message>
        <source>File Name Will Be Too Long For Save Volume</source>
        <translation>Der Dateiname wird für das Speicherlaufwerk zu lang</translation>
    </message>
    <message>
        <source>Must Complete More Fields</source>
        <translation>Bitte weitere Felder ausfüllen</translation>
    </message>
    <message>
        <source>Site Title Already Used - </source>
        <translation>Seitentitel bereits vergeben - </translation>
    </message>
    <message>
        <source>Unable to Create New Site - </source>
        <translation>Neue Seite kann nicht angelegt werden - </translation>
    </message>
    <message>
        <source>Maxium Number of Sites Already Created</source>
        <translation>Die Höchstzahl an Seiten ist bereits erreicht</translation>
    </message>
    <message>
        <source>Confirm Delete Site - </source>
        <translation>Löschen bestätigen für Seite - </translation>
    </message>
    <message>
        <source>Trying </source>
        <translation>Teste </translation>
    </message>
    <message>
        <source>&lt;New&gt;</source>
        <translation>&lt;Neu&gt;</translation>
    </message>
    <message>
        <source>Site Title is empty</source>
        <translation>Der Seitentitel ist leer</translation>
    </message>
    <message>
        <source>Site Title needs at least %1 characters</source>
        <translation>Der Seitentitel braucht mindestens %1 Zeichen</translation>
    </message>
    <message>
        <source>Image URL is empty</source>
        <translation>Die Bildadresse ist leer</translation>
    </message>
    <message>
        <source>Image URL must start with http://, https:// or rtsp://</source>
        <translation>Die Bildadresse muss mit http://, https:// oder rtsp:// beginnen</translation>
    </message>
    <message>
        <source>Image URL is too short</source>
        <translation>Die Bildadresse ist zu kurz</translation>
    </message>
    <message>
        <source>Proxy Port must be a number from 1 to 65535</source>
        <translation>Der Proxy-Port muss eine Zahl von 1 bis 65535 sein</translation>
    </message>
</context>
<context>
    <name>TSplashForm</name>
    <message>
        <source>Reruvudod</source>
        <translation>Reruvudod</translation>
    </message>
    <message>
        <source>Web Cam Picture Collection</source>
        <translation>Webcam-Bildersammlung</translation>
    </message>
    <message>
        <source>Release %1</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>TStatForm</name>
    <message>
        <source>Session Status </source>
        <translation>Sitzungsstatus </translation>
    </message>
    <message>
        <source>Conns</source>
        <translation>Verbindungen</translation>
    </message>
</context>
<context>
    <name>TTimeLapseDialog</name>
    <message>
        <source>Make Time-Lapse Video</source>
        <translation>Zeitraffer-Video erstellen</translation>
    </message>
    <message>
        <source>&amp;Site</source>
        <translation>&amp;Seite</translation>
    </message>
    <message>
        <source>Saved &amp;from</source>
        <translation>Gespeichert &amp;von</translation>
    </message>
    <message>
        <source>Saved &amp;until</source>
        <translation>Gespeichert &amp;bis</translation>
    </message>
    <message>
        <source>Frames per &amp;second</source>
        <translation>Bilder pro Se&amp;kunde</translation>
    </message>
    <message>
        <source>&amp;Video file</source>
        <translation>V&amp;ideodatei</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>&amp;Durchsuchen...</translation>
    </message>
    <message>
        <source>&amp;Make Video</source>
        <translation>Video &amp;erstellen</translation>
    </message>
    <message>
        <source>&amp;Open Video</source>
        <translation>Video ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Video File</source>
        <translation>Videodatei</translation>
    </message>
    <message>
        <source>MP4 videos (*.mp4)</source>
        <translation>MP4-Videos (*.mp4)</translation>
    </message>
    <message>
        <source>Choose a site and a video file</source>
        <translation>Bitte eine Seite und eine Videodatei wählen</translation>
    </message>
    <message>
        <source>Reading the pictures...</source>
        <translation>Die Bilder werden gelesen...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Making Time-Lapse Video</source>
        <translation>Zeitraffer-Video wird erstellt</translation>
    </message>
    <message>
        <source>Picture %1 of %2, about %3:%4 left</source>
        <translation>Bild %L1 von %L2, noch etwa %3:%4</translation>
    </message>
    <message>
        <source>Cancelled; no video written</source>
        <translation>Abgebrochen; kein Video geschrieben</translation>
    </message>
    <message>
        <source>%1 frames of %2x%3 written to %4</source>
        <translation>%L1 Bilder zu %2x%3 in %4 geschrieben</translation>
    </message>
    <message>
        <source>; %1 pictures skipped (last: %2)</source>
        <translation>; %L1 Bilder übersprungen (zuletzt: %2)</translation>
    </message>
</context>
<context>
    <name>TYCbCrFilterDialog</name>
    <message>
        <source>YCbCr Filter</source>
        <translation>YCbCr-Filter</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>Cb</source>
        <translation>Cb</translation>
    </message>
    <message>
        <source>Cr</source>
        <translation>Cr</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Application Already Running</source>
        <translation>Das Programm läuft bereits</translation>
    </message>
</context>
</TS>
