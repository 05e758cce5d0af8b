<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr">
<context>
    <name>BusScanDialog</name>
    <message>
        <source>Scan bus</source>
        <translation>Hattı tara</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Tara</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Ekle</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adres</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Ad</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Seri Numarası</translation>
    </message>
    <message>
        <source>in the list already</source>
        <translation>listede zaten var</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message>
        <source>Scanning %1: address %2 of %3</source>
        <translation>%1 taranıyor: adres %2 / %3</translation>
    </message>
    <message>
        <source>Choose the port and press Scan.</source>
        <translation>Portu seçip Tara düğmesine basın.</translation>
    </message>
    <message>
        <source>Loggers that answered on %1: %2</source>
        <translation>%1 üzerinde yanıt veren cihazlar: %2</translation>
    </message>
    <message>
        <source>Scan cancelled at address %1. Loggers that answered before: %2</source>
        <translation>Tarama %1 adresinde durduruldu. Önceden yanıt veren cihazlar: %2</translation>
    </message>
</context>
<context>
    <name>ChartTab</name>
    <message>
        <source>Choose a device, then tick one or more of its tags.</source>
        <translation>Bir cihaz seçin, sonra etiketlerinden birini veya birkaçını işaretleyin.</translation>
    </message>
    <message>
        <source>Draw</source>
        <translation>Çiz</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Sıfırla</translation>
    </message>
    <message>
        <source>Show the whole interval again (Home)</source>
        <translation>Tüm aralığı yeniden göster (Home)</translation>
    </message>
    <message>
        <source>Save as PNG</source>
        <translation>PNG olarak kaydet</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Cihaz</translation>
    </message>
    <message>
        <source>Date Interval</source>
        <translation>Tarih Aralığı</translation>
    </message>
    <message>
        <source>Tick the tags to draw</source>
        <translation>Çizilecek etiketleri işaretleyin</translation>
    </message>
    <message>
        <source>The device list could not be read: %1</source>
        <translation>Cihaz listesi okunamadı: %1</translation>
    </message>
    <message>
        <source>Tag %1</source>
        <translation>Etiket %1</translation>
    </message>
    <message>
        <source>The tags could not be read: %1</source>
        <translation>Etiketler okunamadı: %1</translation>
    </message>
    <message>
        <source>Tick one or more tags to draw them.</source>
        <translation>Çizmek için bir veya birkaç etiket işaretleyin.</translation>
    </message>
    <message>
        <source>This device has no tags yet: run a download first.</source>
        <translation>Bu cihazın henüz etiketi yok: önce bir indirme çalıştırın.</translation>
    </message>
    <message>
        <source>No records for this tag in this interval</source>
        <translation>Bu aralıkta bu etiket için kayıt yok</translation>
    </message>
    <message>
        <source>The records could not be read: %1</source>
        <translation>Kayıtlar okunamadı: %1</translation>
    </message>
    <message>
        <source>%1 (no records)</source>
        <translation>%1 (kayıt yok)</translation>
    </message>
    <message>
        <source>The picture could not be saved to %1: %2</source>
        <translation>Resim %1 dosyasına kaydedilemedi: %2</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>PNG resimleri (*.png)</translation>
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
        <translation>Tarih</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Parametre</translation>
    </message>
    <message>
        <source>Tag ID</source>
        <translation>Parametre No</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Değer</translation>
    </message>
    <message>
        <source>Cloud</source>
        <translation>Bulut</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>Cloud Try Count</source>
        <translation>Bulut Deneme Sayısı</translation>
    </message>
    <message>
        <source>Memory Address</source>
        <translation>Bellek Adresi</translation>
    </message>
    <message>
        <source>Gönderilmedi</source>
        <translation>Gönderilmedi</translation>
    </message>
    <message>
        <source>Gönderildi</source>
        <translation>Gönderildi</translation>
    </message>
    <message>
        <source>Hata! Gönderilemedi</source>
        <translation>Hata! Gönderilemedi</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Cihaz</translation>
    </message>
</context>
<context>
    <name>DownloadSchedule</name>
    <message>
        <source>Next download at %1</source>
        <translation>Sonraki indirme: %1</translation>
    </message>
</context>
<context>
    <name>LogView</name>
    <message>
        <source>Temizle</source>
        <translation>Temizle</translation>
    </message>
    <message>
        <source>Kopyala</source>
        <translation>Kopyala</translation>
    </message>
    <message>
        <source>Log.Txt Kaydet</source>
        <translation>Log.Txt Dosyasına Kaydet</translation>
    </message>
    <message>
        <source>Haberleşme Detayını Göster</source>
        <translation>Haberleşme Detayını Göster</translation>
    </message>
    <message>
        <source>Log Göster</source>
        <translation>Günlüğü Göster</translation>
    </message>
    <message>
        <source>The log is off: right-click here and choose &quot;%1&quot; to show the lines of the next runs.</source>
        <translation>Günlük kapalı: sonraki çalışmaların satırlarını görmek için buraya sağ tıklayıp &quot;%1&quot; seçeneğini seçin.</translation>
    </message>
</context>
<context>
    <name>LoggerEntryDialog</name>
    <message>
        <source>Logger</source>
        <translation>Veri Kaydedici</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adres</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Tamam</translation>
    </message>
    <message>
        <source>Choose the port.</source>
        <translation>Portu seçin.</translation>
    </message>
    <message>
        <source>This port and address are in the list already.</source>
        <translation>Bu port ve adres listede zaten var.</translation>
    </message>
    <message>
        <source>This logger is in the list already as %1, address %2: both names lead to %3.</source>
        <translation>Bu veri kaydedici listede zaten %1, adres %2 olarak var: iki ad da %3 aygıtına çıkıyor.</translation>
    </message>
    <message>
        <source>%1 names no port of this system (there is no %2 now); the logger is added all the same.</source>
        <translation>%1 bu sistemde bir bağlantı noktası değil (şu anda %2 yok); kaydedici yine de eklenir.</translation>
    </message>
</context>
<context>
    <name>LoggerListEditor</name>
    <message>
        <source>Loggers</source>
        <translation>Veri Kaydediciler</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adres</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Add…</source>
        <translation>Ekle…</translation>
    </message>
    <message>
        <source>Edit…</source>
        <translation>Düzenle…</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Kaldır</translation>
    </message>
    <message>
        <source>Scan bus…</source>
        <translation>Hattı tara…</translation>
    </message>
    <message>
        <source>None listed: the one logger of Com Port, Device Model and Device Modbus Address is downloaded. It stays, as logger 1, when others are added.</source>
        <translation>Liste boş: Seri Port Adı, Cihaz Modeli ve Cihaz Modbus Adresi alanlarındaki tek cihaz indirilir. Başka cihazlar eklenince o, 1 numaralı cihaz olarak kalır.</translation>
    </message>
</context>
<context>
    <name>LoggerPanel</name>
    <message>
        <source>Loggers</source>
        <translation>Veri Kaydediciler</translation>
    </message>
    <message>
        <source>Download this logger</source>
        <translation>Bu cihazı indir</translation>
    </message>
</context>
<context>
    <name>LoggerTableModel</name>
    <message>
        <source>No.</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adres</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Ad</translation>
    </message>
    <message>
        <source>Last Outcome</source>
        <translation>Son Sonuç</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zaman</translation>
    </message>
</context>
<context>
    <name>Outcomes</name>
    <message>
        <source>Forwarded %1 records to MQTT broker %2.</source>
        <translation>%1 kayıt %2 MQTT sunucusuna iletildi.</translation>
    </message>
    <message>
        <source>No records wait for MQTT broker %1.</source>
        <translation>%1 MQTT sunucusuna iletilecek kayıt yok.</translation>
    </message>
    <message>
        <source>Forwarding to MQTT broker %1 stopped: %2 records forwarded, %3 left for the next run.</source>
        <translation>%1 MQTT sunucusuna iletme durdu: %2 kayıt iletildi, %3 kayıt sonraki çalışmaya kaldı.</translation>
    </message>
    <message>
        <source>No MQTT broker is set (url in section MQTT).</source>
        <translation>MQTT sunucusu ayarlanmamış (MQTT bölümündeki url).</translation>
    </message>
    <message>
        <source>The MQTT url &quot;%1&quot; (url in section MQTT) is not mqtt://host:port or mqtts://host:port.</source>
        <translation>MQTT url&apos;si &quot;%1&quot; (MQTT bölümündeki url) mqtt://host:port veya mqtts://host:port biçiminde değil.</translation>
    </message>
    <message>
        <source>The MQTT client could not be created.</source>
        <translation>MQTT istemcisi oluşturulamadı.</translation>
    </message>
    <message>
        <source>TLS for MQTT broker %1 could not be set up: %2.</source>
        <translation>%1 MQTT sunucusu için TLS kurulamadı: %2.</translation>
    </message>
    <message>
        <source>The CA file %1 for MQTT broker %2 cannot be read.</source>
        <translation>%2 MQTT sunucusu için CA dosyası %1 okunamıyor.</translation>
    </message>
    <message>
        <source>Could not connect to MQTT broker %1: %2.</source>
        <translation>%1 MQTT sunucusuna bağlanılamadı: %2.</translation>
    </message>
    <message>
        <source>The TLS connection to MQTT broker %1 failed: %2.</source>
        <translation>%1 MQTT sunucusuna TLS bağlantısı kurulamadı: %2.</translation>
    </message>
    <message>
        <source>The name of MQTT broker %1 could not be resolved.</source>
        <translation>%1 MQTT sunucusunun adı çözümlenemedi.</translation>
    </message>
    <message>
        <source>The connection to MQTT broker %1 was lost (%2).</source>
        <translation>%1 MQTT sunucusuyla bağlantı koptu (%2).</translation>
    </message>
    <message>
        <source>MQTT broker %1 did not answer within %2 seconds.</source>
        <translation>%1 MQTT sunucusu %2 saniye içinde yanıt vermedi.</translation>
    </message>
    <message>
        <source>MQTT broker %1 refused the connection: it needs a user name and password.</source>
        <translation>%1 MQTT sunucusu bağlantıyı reddetti: kullanıcı adı ve şifre gerekiyor.</translation>
    </message>
    <message>
        <source>MQTT broker %1 refused the user name or password.</source>
        <translation>%1 MQTT sunucusu kullanıcı adını veya şifreyi kabul etmedi.</translation>
    </message>
    <message>
        <source>MQTT broker %1 refused the connection: %2.</source>
        <translation>%1 MQTT sunucusu bağlantıyı reddetti: %2.</translation>
    </message>
    <message>
        <source>MQTT broker %1 cannot take topic &quot;%2&quot;: %3.</source>
        <translation>%1 MQTT sunucusu &quot;%2&quot; konusunu kabul edemiyor: %3.</translation>
    </message>
    <message>
        <source>MQTT broker %1 refused the record for topic &quot;%2&quot;: %3 (reason code 0x%4).</source>
        <translation>%1 MQTT sunucusu &quot;%2&quot; konusundaki kaydı reddetti: %3 (neden kodu 0x%4).</translation>
    </message>
    <message>
        <source>MQTT broker %1 acknowledged nothing for %2 seconds.</source>
        <translation>%1 MQTT sunucusu %2 saniye boyunca hiçbir onay vermedi.</translation>
    </message>
    <message>
        <source>Another collector is forwarding to MQTT broker %1 from this database now.</source>
        <translation>Şu anda başka bir toplayıcı bu veritabanından %1 MQTT sunucusuna iletiyor.</translation>
    </message>
    <message>
        <source>The database could not be asked for MQTT broker %1: %2</source>
        <translation>%1 MQTT sunucusu için veritabanına sorulamadı: %2</translation>
    </message>
    <message>
        <source>The mark of MQTT broker %1 could not be read: %2</source>
        <translation>%1 MQTT sunucusunun işareti okunamadı: %2</translation>
    </message>
    <message>
        <source>The mark of MQTT broker %1 could not be stored: %2</source>
        <translation>%1 MQTT sunucusunun işareti kaydedilemedi: %2</translation>
    </message>
    <message>
        <source>The records for MQTT broker %1 could not be counted: %2</source>
        <translation>%1 MQTT sunucusu için kayıtlar sayılamadı: %2</translation>
    </message>
    <message>
        <source>The records for MQTT broker %1 could not be read: %2</source>
        <translation>%1 MQTT sunucusu için kayıtlar okunamadı: %2</translation>
    </message>
    <message>
        <source>%1 records forwarded, %2 left for the next run.</source>
        <translation>%1 kayıt iletildi, %2 kayıt sonraki çalışmaya kaldı.</translation>
    </message>
    <message>
        <source>Forwarding to MQTT: %1 of %2</source>
        <translation>MQTT&apos;ye iletiliyor: %1 / %2</translation>
    </message>
    <message>
        <source>another run</source>
        <translation>başka bir çalışma</translation>
    </message>
    <message>
        <source>Waiting for %1</source>
        <translation>Bekleniyor: %1</translation>
    </message>
    <message>
        <source>Cannot run: %1</source>
        <translation>Çalıştırılamıyor: %1</translation>
    </message>
    <message>
        <source>Another run uses the port and the database: %1</source>
        <translation>Portu ve veritabanını başka bir çalışma kullanıyor: %1</translation>
    </message>
    <message>
        <source>it has just ended, try again</source>
        <translation>az önce bitti, yeniden deneyin</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>bağlantı reddedildi</translation>
    </message>
    <message>
        <source>host unreachable</source>
        <translation>sunucuya ulaşılamıyor</translation>
    </message>
    <message>
        <source>no such host</source>
        <translation>böyle bir sunucu yok</translation>
    </message>
    <message>
        <source>TLS handshake failed</source>
        <translation>TLS el sıkışması başarısız</translation>
    </message>
    <message>
        <source>certificate not accepted</source>
        <translation>sertifika kabul edilmedi</translation>
    </message>
    <message>
        <source>Sending to cloud stopped: cloud server %1 could not be reached (%2) on %3 records in a row; %4 records were not tried.</source>
        <translation>Buluta gönderme durdu: bulut sunucusuna (%1) art arda %3 kayıtta ulaşılamadı (%2); %4 kayıt denenmedi.</translation>
    </message>
</context>
<context>
    <name>ReportTexts</name>
    <message>
        <source>Connecting...</source>
        <translation>Bağlanıyor...</translation>
    </message>
    <message>
        <source>Reading data...</source>
        <translation>Kayıtlar okunuyor...</translation>
    </message>
    <message>
        <source>Read Count: %1 Saved Count: %2   (%3 mn. %4 sc.)</source>
        <translation>Okunan: %1 Kaydedilen: %2   (%3 dk. %4 sn.)</translation>
    </message>
    <message>
        <source>Reached records downloaded on %1</source>
        <translation>%1 tarihinde indirilen kayıtlara ulaşıldı</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Durduruldu</translation>
    </message>
    <message>
        <source>Records may have been overwritten before they were read, between %1 and %2</source>
        <translation>%1 ile %2 arasındaki kayıtlar okunmadan üzerine yazılmış olabilir</translation>
    </message>
    <message>
        <source>Device is not in the database</source>
        <translation>Cihaz veritabanında yok</translation>
    </message>
    <message>
        <source>No Connection</source>
        <translation>Bağlantı yok</translation>
    </message>
    <message>
        <source>Connection Error</source>
        <translation>Bağlantı hatası</translation>
    </message>
    <message>
        <source>Serial Port Connection Error</source>
        <translation>Seri port bağlantı hatası</translation>
    </message>
    <message>
        <source>Cannot read device name</source>
        <translation>Cihaz adı okunamıyor</translation>
    </message>
    <message>
        <source>Cannot read serial number</source>
        <translation>Seri numarası okunamıyor</translation>
    </message>
    <message>
        <source>Serial Number is empty</source>
        <translation>Seri numarası boş</translation>
    </message>
    <message>
        <source>Serial number is empty</source>
        <translation>Seri numarası boş</translation>
    </message>
    <message>
        <source>Cannot read tag name</source>
        <translation>Parametre adı okunamıyor</translation>
    </message>
    <message>
        <source>Tag could not be saved: %1. Tag Name: %2</source>
        <translation>Parametre kaydedilemedi: %1. Parametre adı: %2</translation>
    </message>
    <message>
        <source>Device Capacity</source>
        <translation>Cihaz kapasitesi okunamıyor</translation>
    </message>
    <message>
        <source>Reading Device Capacity Error</source>
        <translation>Cihaz kapasitesi okuma hatası</translation>
    </message>
    <message>
        <source>Reading latest memory address</source>
        <translation>Son bellek adresi okunamıyor</translation>
    </message>
    <message>
        <source>Cannot read latest memory address</source>
        <translation>Son bellek adresi okunamıyor</translation>
    </message>
    <message>
        <source>Writing cloud status error</source>
        <translation>Bulut durumu yazma hatası</translation>
    </message>
    <message>
        <source>Cannot write start of read address</source>
        <translation>Okuma başlangıç adresi yazılamıyor</translation>
    </message>
    <message>
        <source>Reading data error</source>
        <translation>Kayıt okuma hatası</translation>
    </message>
    <message>
        <source>Device is not in the database, its data cannot be shown</source>
        <translation>Cihaz veritabanında yok, verileri gösterilemiyor</translation>
    </message>
    <message>
        <source>Completed: read %1, saved %2</source>
        <translation>Tamamlandı: okunan %1, kaydedilen %2</translation>
    </message>
    <message>
        <source>Stopped: read %1, saved %2</source>
        <translation>Durduruldu: okunan %1, kaydedilen %2</translation>
    </message>
    <message>
        <source>Incomplete: %1 records not saved</source>
        <translation>Eksik: %1 kayıt kaydedilemedi</translation>
    </message>
    <message>
        <source>Incomplete: a record may have been lost on the line; read %1, saved %2</source>
        <translation>Eksik: hatta bir kayıt kaybolmuş olabilir; okunan %1, kaydedilen %2</translation>
    </message>
    <message>
        <source>Incomplete: read %1, saved %2, %3 could not be saved</source>
        <translation>Eksik: okunan %1, kaydedilen %2, kaydedilemeyen %3</translation>
    </message>
    <message>
        <source>Reached records downloaded on %1: read %2, saved %3</source>
        <translation>%1 tarihinde indirilen kayıtlara ulaşıldı: okunan %2, kaydedilen %3</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Başarısız: %1</translation>
    </message>
    <message>
        <source>Skipped: %1</source>
        <translation>Atlandı: %1</translation>
    </message>
    <message>
        <source>the run was stopped before its turn</source>
        <translation>sırası gelmeden çalışma durduruldu</translation>
    </message>
    <message>
        <source>failed %1 runs in a row, tried every %2th run</source>
        <translation>üst üste %1 kez başarısız, her %2. çalışmada deneniyor</translation>
    </message>
    <message>
        <source>Loggers: %1 of %2 completed</source>
        <translation>Veri kaydediciler: %2 kaydediciden %1 tanesi tamamlandı</translation>
    </message>
    <message>
        <source>Loggers: %1 of %2 completed; failed: %3</source>
        <translation>Veri kaydediciler: %2 kaydediciden %1 tanesi tamamlandı; başarısız: %3</translation>
    </message>
    <message>
        <source>Sending to cloud %1/%2 Success: %3  Errors: %4</source>
        <translation>Buluta gönderiliyor %1/%2 Başarılı: %3  Hatalı: %4</translation>
    </message>
    <message>
        <source>Sending to cloud stopped after %1 of %2 records. Success: %3  Errors: %4</source>
        <translation>Buluta gönderme %2 kaydın %1 tanesinden sonra durdu. Başarılı: %3  Hatalı: %4</translation>
    </message>
    <message>
        <source>Skipped %1 record already sent to the cloud (setting &quot;Don&apos;t receive data from device that sended to cloud&quot;)</source>
        <translation>Buluta gönderilmiş %1 kayıt atlandı (ayar: &quot;Cihazdan buluta gönderilmiş kayıtları alma&quot;)</translation>
    </message>
    <message>
        <source>Skipped %1 records already sent to the cloud (setting &quot;Don&apos;t receive data from device that sended to cloud&quot;)</source>
        <translation>Buluta gönderilmiş %1 kayıt atlandı (ayar: &quot;Cihazdan buluta gönderilmiş kayıtları alma&quot;)</translation>
    </message>
    <message>
        <source>A logger at address %1 answered; the settings say %2: set the Modbus address to the logger&apos;s</source>
        <translation>%1 adresindeki bir veri kaydedici yanıt verdi; ayarlardaki adres %2: Modbus adresini kaydedicininkine ayarlayın</translation>
    </message>
    <message>
        <source>Loggers at addresses %1 answered; the settings say %2: set the Modbus address to the logger&apos;s</source>
        <translation>%1 adreslerindeki veri kaydediciler yanıt verdi; ayarlardaki adres %2: Modbus adresini kaydedicininkine ayarlayın</translation>
    </message>
    <message>
        <source>No reply came from address %1 on %2: check the Modbus address, the baud rate (%3) and parity (%4) against the logger&apos;s, the wiring and the adapter</source>
        <translation>%2 üzerinde %1 adresinden yanıt gelmedi: Modbus adresini, baud hızını (%3) ve eşliği (%4) kaydedicininkilerle karşılaştırın; kabloları ve dönüştürücüyü denetleyin</translation>
    </message>
    <message>
        <source>Only garbled replies came on %1: check the baud rate (%2) and parity (%3) against the logger&apos;s, and the wiring</source>
        <translation>%1 üzerinde yalnızca bozuk yanıtlar geldi: baud hızını (%2) ve eşliği (%3) kaydedicininkilerle karşılaştırın, kabloları denetleyin</translation>
    </message>
    <message>
        <source>Check the device model in the settings (%1): the %2 keeps its serial number in another register</source>
        <translation>Ayarlardaki cihaz modelini denetleyin (%1): %2 seri numarasını başka bir yazmaçta tutar</translation>
    </message>
    <message>
        <source>none</source>
        <translation>yok</translation>
    </message>
    <message>
        <source>even</source>
        <translation>çift</translation>
    </message>
    <message>
        <source>odd</source>
        <translation>tek</translation>
    </message>
    <message>
        <source>space</source>
        <translation>boşluk</translation>
    </message>
    <message>
        <source>mark</source>
        <translation>işaret</translation>
    </message>
    <message>
        <source>Stopped: read %1, saved %2, %3 could not be saved</source>
        <translation>Durduruldu: okunan %1, kaydedilen %2, kaydedilemeyen %3</translation>
    </message>
    <message>
        <source>Serial number %1 is reported by logger %2 (%3) too: nothing of this logger is stored</source>
        <translation>%1 seri numarasını %2 numaralı kaydedici (%3) de bildiriyor: bu kaydediciden hiçbir şey kaydedilmedi</translation>
    </message>
    <message>
        <source>Serial number %1 belongs to logger %2 (%3), which reported it before: nothing of this logger is stored</source>
        <translation>%1 seri numarası, onu daha önce bildiren %2 numaralı kaydedicinin (%3): bu kaydediciden hiçbir şey kaydedilmedi</translation>
    </message>
    <message>
        <source>Loggers stopped: %1 of %2 completed</source>
        <translation>Veri kaydediciler durduruldu: %2 kaydediciden %1 tanesi tamamlandı</translation>
    </message>
    <message>
        <source>Loggers stopped: %1 of %2 completed; failed: %3</source>
        <translation>Veri kaydediciler durduruldu: %2 kaydediciden %1 tanesi tamamlandı; başarısız: %3</translation>
    </message>
    <message>
        <source>Left out of the list: entry %1</source>
        <translation>Listede dışarıda kalan: %1. girdi</translation>
    </message>
    <message>
        <source>Left out of the list: entries %1</source>
        <translation>Listede dışarıda kalan girdiler: %1</translation>
    </message>
    <message>
        <source>Entry %1 of the list is left out: it has no port</source>
        <translation>Listenin %1. girdisi dışarıda bırakıldı: portu yok</translation>
    </message>
    <message>
        <source>Entry %1 of the list is left out: its address &quot;%2&quot; is not a whole number from %3 to %4</source>
        <translation>Listenin %1. girdisi dışarıda bırakıldı: adresi &quot;%2&quot;, %3 ile %4 arasında bir tam sayı değil</translation>
    </message>
    <message>
        <source>Entry %1 of the list is left out: its model &quot;%2&quot; is neither VR30 nor VR31</source>
        <translation>Listenin %1. girdisi dışarıda bırakıldı: modeli &quot;%2&quot; ne VR30 ne VR31</translation>
    </message>
    <message>
        <source>Entry %1 of the list is left out: it lies beyond the list&apos;s count, %2</source>
        <translation>Listenin %1. girdisi dışarıda bırakıldı: listenin sayısının (%2) ötesinde</translation>
    </message>
    <message>
        <source>Entry %1 of the list is left out: a list holds at most %2 loggers</source>
        <translation>Listenin %1. girdisi dışarıda bırakıldı: bir liste en çok %2 kaydedici tutar</translation>
    </message>
    <message>
        <source>The list has no count: its %1 numbered entries are taken</source>
        <translation>Listenin sayısı yok: numaralı %1 girdisi alındı</translation>
    </message>
    <message>
        <source>The list&apos;s count &quot;%1&quot; is not a whole number: its %2 numbered entries are taken</source>
        <translation>Listenin sayısı &quot;%1&quot; bir tam sayı değil: numaralı %2 girdisi alındı</translation>
    </message>
    <message>
        <source>The list&apos;s count %1 is above the %2 loggers a list holds: its %3 numbered entries are taken</source>
        <translation>Listenin sayısı %1, bir listenin tutabileceği %2 kaydediciden fazla: numaralı %3 girdisi alındı</translation>
    </message>
    <message>
        <source>The list&apos;s count is %1, but its entries end at %2</source>
        <translation>Listenin sayısı %1, ama girdileri %2. girdide bitiyor</translation>
    </message>
    <message>
        <source>%1 cannot be opened: %2</source>
        <translation>%1 açılamıyor: %2</translation>
    </message>
    <message>
        <source>%1 is in use by another program. Close it, or end that download, and try again.</source>
        <translation>%1 başka bir program tarafından kullanılıyor. Onu kapatın ya da o indirmeyi bitirin ve yeniden deneyin.</translation>
    </message>
    <message>
        <source>%1 is in use by another program (process %2). Close it, or end that download, and try again.</source>
        <translation>%1 başka bir program tarafından kullanılıyor (süreç %2). Onu kapatın ya da o indirmeyi bitirin ve yeniden deneyin.</translation>
    </message>
    <message>
        <source>%1 is in use by another program (process %2, %3). Close it, or end that download, and try again.</source>
        <translation>%1 başka bir program tarafından kullanılıyor (süreç %2, %3). Onu kapatın ya da o indirmeyi bitirin ve yeniden deneyin.</translation>
    </message>
    <message>
        <source>You have no access to %1. On Linux the device belongs to the group &quot;%2&quot;: add your user to it with sudo usermod -aG %2 $USER then log out and in again.</source>
        <translation>%1 aygıtına erişim izniniz yok. Linux&apos;ta aygıt &quot;%2&quot; grubuna aittir: kullanıcınızı sudo usermod -aG %2 $USER ile bu gruba ekleyin, sonra oturumu kapatıp yeniden açın.</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>Böyle bir dosya ya da dizin yok</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Erişim reddedildi</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Aygıt ya da kaynak meşgul</translation>
    </message>
    <message>
        <source>No such device</source>
        <translation>Böyle bir aygıt yok</translation>
    </message>
    <message>
        <source>Inappropriate ioctl for device</source>
        <translation>Aygıt için uygun olmayan ioctl</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Giriş/çıkış hatası</translation>
    </message>
</context>
<context>
    <name>StatusBar</name>
    <message>
        <source>Connected</source>
        <translation>Bağlı</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Bağlı Değil</translation>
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
        <translation>Menü</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Başlat</translation>
    </message>
    <message>
        <source>Yenile, Cihaza göre ayar listesini oluşturur</source>
        <translation>Yenile, Cihaza göre ayar listesini oluşturur</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Durdur</translation>
    </message>
    <message>
        <source>Daha önce kaydedilmiş ayarları dosyadan açar</source>
        <translation>Daha önce kaydedilmiş ayarları dosyadan açar</translation>
    </message>
    <message>
        <source>Send to Cloud</source>
        <translation>Buluta Gönder</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ayarlar</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Cihaz</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Veri</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Günlük</translation>
    </message>
    <message>
        <source>Cihaz</source>
        <translation>Cihaz</translation>
    </message>
    <message>
        <source>Seri No</source>
        <translation>Seri No</translation>
    </message>
    <message>
        <source>Son Bağlantı</source>
        <translation>Son Bağlantı</translation>
    </message>
    <message>
        <source>Show the device</source>
        <translation>Cihazı göster</translation>
    </message>
    <message>
        <source>Save the cloud device ID</source>
        <translation>Bulut cihaz kimliğini kaydet</translation>
    </message>
    <message>
        <source>Delete Device Data</source>
        <translation>Cihaz Verilerini Sil</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Seri Numarası</translation>
    </message>
    <message>
        <source>Last Connection</source>
        <translation>Son Bağlantı</translation>
    </message>
    <message>
        <source>Cloud Device ID</source>
        <translation>Bulut Cihaz Kimliği</translation>
    </message>
    <message>
        <source>Parametre</source>
        <translation>Parametre</translation>
    </message>
    <message>
        <source>PID</source>
        <translation>PID</translation>
    </message>
    <message>
        <source>Dont show data; sended to cloud</source>
        <translation>Buluta gönderilmiş kayıtları gösterme</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtrele</translation>
    </message>
    <message>
        <source>Excel</source>
        <translation>Excel</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Parametre</translation>
    </message>
    <message>
        <source>Record Count</source>
        <translation>Kayıt Sayısı</translation>
    </message>
    <message>
        <source>Date Interval</source>
        <translation>Tarih Aralığı</translation>
    </message>
    <message>
        <source>Excele Aktar</source>
        <translation>Excele Aktar</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>Cihaz No</translation>
    </message>
    <message>
        <source>Tag ID</source>
        <translation>Parametre No</translation>
    </message>
    <message>
        <source>Tag Caption</source>
        <translation>Parametre Adı</translation>
    </message>
    <message>
        <source>Kayıt sayısı: %1</source>
        <translation>Kayıt sayısı: %1</translation>
    </message>
    <message>
        <source>Are you sure to delete the device data</source>
        <translation>Cihazın verileri silinsin mi?</translation>
    </message>
    <message>
        <source>deleting the device&apos;s records</source>
        <translation>cihazın kayıtlarının silinmesi</translation>
    </message>
    <message>
        <source>deleting the device&apos;s tags</source>
        <translation>cihazın parametrelerinin silinmesi</translation>
    </message>
    <message>
        <source>forgetting its downloads</source>
        <translation>indirme bilgilerinin silinmesi</translation>
    </message>
    <message>
        <source>deleting the device</source>
        <translation>cihazın silinmesi</translation>
    </message>
    <message>
        <source>clearing the log table</source>
        <translation>log tablosunun boşaltılması</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Tamamlandı</translation>
    </message>
    <message>
        <source>Not completed: %1 failed.</source>
        <translation>Tamamlanamadı: %1 başarısız oldu.</translation>
    </message>
    <message>
        <source>Kaydedilecek Dosya</source>
        <translation>Kaydedilecek Dosya</translation>
    </message>
    <message>
        <source>Excel (*.xls)</source>
        <translation>Excel (*.xls)</translation>
    </message>
    <message>
        <source>Chart</source>
        <translation>Grafik</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopyala</translation>
    </message>
    <message>
        <source>Device: %1</source>
        <translation>Cihaz: %1</translation>
    </message>
    <message>
        <source>All devices</source>
        <translation>Tüm cihazlar</translation>
    </message>
    <message>
        <source>CSV, UTF-8 (*.csv)</source>
        <translation>CSV, UTF-8 (*.csv)</translation>
    </message>
    <message>
        <source>CSV, one column per tag (*.csv)</source>
        <translation>CSV, her parametre bir sütun (*.csv)</translation>
    </message>
    <message>
        <source>Exported %1 rows to %2</source>
        <translation>%1 satır %2 dosyasına aktarıldı</translation>
    </message>
    <message>
        <source>Press Filter first: the table holds the records the filters select.</source>
        <translation>Önce Filtrele düğmesine basın: tablo, filtrelerin seçtiği kayıtları içerir.</translation>
    </message>
</context>
<context>
    <name>TfSettings</name>
    <message>
        <source>Settings</source>
        <translation>Ayarlar</translation>
    </message>
    <message>
        <source>Serial Port</source>
        <translation>Seri Port</translation>
    </message>
    <message>
        <source>Cloud Settings</source>
        <translation>Bulut Ayarları</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Diğer</translation>
    </message>
    <message>
        <source>Device Model</source>
        <translation>Cihaz Modeli</translation>
    </message>
    <message>
        <source>Com Port</source>
        <translation>Seri Port Adı</translation>
    </message>
    <message>
        <source>Scan serial ports</source>
        <translation>Seri portları tara</translation>
    </message>
    <message>
        <source>Baudrate</source>
        <translation>Baud Hızı</translation>
    </message>
    <message>
        <source>Data Bit</source>
        <translation>Veri Biti</translation>
    </message>
    <message>
        <source>Parity</source>
        <translation>Eşlik</translation>
    </message>
    <message>
        <source>Stop Bit</source>
        <translation>Dur Biti</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>Çift</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Yok</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Tek</translation>
    </message>
    <message>
        <source>1 Stop</source>
        <translation>1 Dur</translation>
    </message>
    <message>
        <source>1.5 Stop</source>
        <translation>1,5 Dur</translation>
    </message>
    <message>
        <source>2 Stop</source>
        <translation>2 Dur</translation>
    </message>
    <message>
        <source>Cloud API Url</source>
        <translation>Bulut API Adresi</translation>
    </message>
    <message>
        <source>Company ID</source>
        <translation>Firma Kimliği</translation>
    </message>
    <message>
        <source>API Password</source>
        <translation>API Şifresi</translation>
    </message>
    <message>
        <source>API Type</source>
        <translation>API Türü</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>Zaman Aşımı</translation>
    </message>
    <message>
        <source>Device Modbus Address</source>
        <translation>Cihaz Modbus Adresi</translation>
    </message>
    <message>
        <source>Download every</source>
        <translation>İndirme aralığı</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>dakika</translation>
    </message>
    <message>
        <source>Don&apos;t receive data from device that sended to cloud</source>
        <translation>Cihazdan buluta gönderilmiş kayıtları alma</translation>
    </message>
    <message>
        <source>Read the whole memory at every download</source>
        <translation>Her indirmede tüm belleği oku</translation>
    </message>
    <message>
        <source>off</source>
        <translation>kapalı</translation>
    </message>
    <message>
        <source>Send to cloud after each download</source>
        <translation>Her indirmeden sonra buluta gönder</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Dil</translation>
    </message>
    <message>
        <source>as designed</source>
        <translation>tasarlandığı gibi</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Kaydet</translation>
    </message>
    <message>
        <source>MQTT</source>
        <translation>MQTT</translation>
    </message>
    <message>
        <source>Forward every stored record to an MQTT broker</source>
        <translation>Kaydedilen her kaydı bir MQTT sunucusuna ilet</translation>
    </message>
    <message>
        <source>Broker URL</source>
        <translation>Sunucu adresi</translation>
    </message>
    <message>
        <source>mqtt://host:1883 or mqtts://host:8883</source>
        <translation>mqtt://sunucu:1883 veya mqtts://sunucu:8883</translation>
    </message>
    <message>
        <source>CA file</source>
        <translation>Kök sertifika dosyası</translation>
    </message>
    <message>
        <source>the system&apos;s certificates</source>
        <translation>sistemin sertifikaları</translation>
    </message>
    <message>
        <source>Choose the CA file</source>
        <translation>Kök sertifika dosyasını seç</translation>
    </message>
    <message>
        <source>Topic</source>
        <translation>Konu</translation>
    </message>
    <message>
        <source>{serial} serial no., {device} logger name,
{pid} parameter no., {tag} parameter name</source>
        <translation>{serial} seri numarası, {device} kaydedici adı,
{pid} parametre numarası, {tag} parametre adı</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Kullanıcı adı</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Şifre</translation>
    </message>
    <message>
        <source>The broker keeps each parameter&apos;s last value (retain)</source>
        <translation>Sunucu her parametrenin son değerini saklasın</translation>
    </message>
    <message>
        <source>At most</source>
        <translation>En fazla</translation>
    </message>
    <message>
        <source>no limit</source>
        <translation>sınırsız</translation>
    </message>
    <message>
        <source>records per second</source>
        <translation>kayıt / saniye</translation>
    </message>
    <message>
        <source>Test connection</source>
        <translation>Bağlantıyı dene</translation>
    </message>
    <message>
        <source>Certificates (*.pem *.crt);;All files (*)</source>
        <translation>Sertifikalar (*.pem *.crt);;Tüm dosyalar (*)</translation>
    </message>
    <message>
        <source>Enter the broker URL first</source>
        <translation>Önce sunucu adresini girin</translation>
    </message>
    <message>
        <source>Connecting to %1...</source>
        <translation>%1 adresine bağlanılıyor...</translation>
    </message>
    <message>
        <source>Connected to %1</source>
        <translation>%1 adresine bağlanıldı</translation>
    </message>
    <message>
        <source>Not connected: %1</source>
        <translation>Bağlanılamadı: %1</translation>
    </message>
    <message>
        <source>Forwarding to MQTT is on, but no broker URL is given. Enter the broker&apos;s URL (mqtt://host:1883 or mqtts://host:8883), or turn forwarding off.</source>
        <translation>MQTT&apos;ye iletme açık, ancak sunucu adresi (URL) verilmedi. Sunucunun adresini girin (mqtt://host:1883 veya mqtts://host:8883) ya da iletmeyi kapatın.</translation>
    </message>
</context>
<context>
    <name>TrendChartView</name>
    <message>
        <source>the picture could not be encoded</source>
        <translation>resim kodlanamadı</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zaman</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Değer</translation>
    </message>
</context>
</TS>
