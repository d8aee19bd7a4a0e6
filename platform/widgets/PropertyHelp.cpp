#include "platform/widgets/PropertyHelp.h"

namespace {

struct Help {
    const char* provider;  // empty: any provider
    const char* property;
    const char* text;
};

// A provider's own entry comes before the one for every provider.
constexpr Help helps[] = {
    {"SQLite", "Data Source", "Cesta k souboru databáze; chybějící soubor se vytvoří."},
    {"PostgreSQL", "Data Source",
     "Název nebo adresa serveru, případně složka jeho soketu; více serverů oddělených čárkou "
     "se zkouší postupně."},
    {"MariaDB", "Data Source",
     "Název nebo adresa serveru (i s portem, server:3306), cesta k soketu místního serveru, "
     "nebo více serverů oddělených čárkou, které se zkoušejí postupně."},
    {"", "Port", "Číslo portu TCP, na kterém server naslouchá."},
    {"", "Initial Catalog", "Název databáze na serveru."},
    {"", "User ID", "Uživatelské jméno pro přihlášení k serveru."},
    {"", "Password",
     "Heslo uživatele; zobrazuje se jako hvězdičky a ukládá se chráněné klíčem uživatele."},
    {"", "Mode", "ReadWrite otevře soubor pro čtení i zápis, ReadOnly jen pro čtení."},
    {"", "Busy Timeout",
     "Jak dlouho (v ms) příkaz čeká na zámek jiného připojení, než ohlásí zaneprázdněnou "
     "databázi."},
    {"", "Journal Mode",
     "Režim žurnálu SQLite nastavený při připojení (například WAL); nevyplněný ponechá režim "
     "souboru."},
    {"", "Synchronous",
     "Jak důkladně SQLite zapisuje na disk (OFF, NORMAL, FULL, EXTRA); nevyplněné ponechá "
     "výchozí."},
    {"MariaDB", "Pipelining",
     "Yes posílá příkazy transakce i s jejím COMMIT serveru najednou jako jeden text, No čeká "
     "na odpověď na každý příkaz."},
    {"", "Pipelining",
     "Yes posílá opakované příkazy v transakci bez čekání na každou odpověď (pipeline libpq), "
     "No čeká na každou."},
    {"", "Bulk",
     "Yes posílá opakované vkládání řádků jako COPY, No jako jednotlivé příkazy INSERT."},
    {"", "Statement Timeout",
     "Server zruší příkaz, který běží déle než zadaný počet ms; 0 znamená bez omezení."},
    {"", "Connect Timeout",
     "Kolik sekund se čeká na navázání spojení se serverem, než se pokus vzdá; 0 znamená bez "
     "omezení."},
    {"", "Reply Timeout",
     "Kolik sekund smí server mlčet, než se spojení považuje za ztracené (zastavený server, "
     "přerušená síť); 0 znamená bez omezení."},
    {"", "sslmode",
     "Zda a jak se použije TLS: disable bez TLS, require vždy s TLS, verify-ca navíc ověří "
     "certifikát serveru, verify-full i jméno serveru."},
    {"", "sslrootcert", "Soubor s certifikáty autorit, podle kterých se ověřuje server."},
    {"", "sslcert", "Soubor s certifikátem klienta pro přihlášení certifikátem."},
    {"", "sslkey", "Soubor se soukromým klíčem k certifikátu klienta."},
    {"", "channel_binding",
     "require přijme jen přihlášení SCRAM vázané na kanál TLS, takže heslo nedostane server, "
     "který se jen vydává za pravý."},
    {"", "BulkExecution",
     "Yes posílá opakované příkazy v transakci po dávkách, No každý zvlášť s čekáním na "
     "odpověď."},
    {"", "Causal Reads",
     "Na uzlu clusteru Galera Yes nechá každé čtení počkat na zápisy potvrzené v clusteru "
     "před ním; No pracuje s tím, co uzel už provedl."},
    {"", "restricted-auth",
     "Ověřovací moduly, které smí přihlášení použít, oddělené čárkou; mysql_clear_password "
     "posílá heslo jako prostý text."},
    {"", "ssl-ca", "Soubor s certifikáty autorit, podle kterých se ověřuje server."},
    {"", "ssl-capath", "Složka s certifikáty autorit, podle kterých se ověřuje server."},
    {"", "ssl-cert", "Soubor s certifikátem klienta."},
    {"", "ssl-key", "Soubor se soukromým klíčem k certifikátu klienta."},
    {"", "ssl-cipher", "Povolené šifry TLS, oddělené dvojtečkou."},
    {"", "ssl-crl", "Soubor se seznamem odvolaných certifikátů."},
    {"", "ssl-crlpath", "Složka se seznamy odvolaných certifikátů."},
    {"", "ssl-passphrase", "Heslo k zašifrovanému soukromému klíči klienta."},
    {"", "ssl-fp", "Otisk certifikátu serveru (SHA1), který musí souhlasit."},
    {"", "tls-version", "Povolené verze TLS, například TLSv1.2,TLSv1.3."},
    {"", "server-public-key",
     "Soubor s veřejným klíčem RSA serveru, kterým se šifruje heslo pro caching_sha2_password."},
    {"", "ssl-enforce", "Yes naváže spojení jen přes TLS."},
    {"", "ssl-verify-server-cert",
     "Yes ověří certifikát a jméno serveru a TLS učiní podmínkou přihlášení."},
    {"", "DSN", "Zdroj dat ODBC definovaný v odbc.ini."},
    {"", "Driver", "Ovladač ODBC, pokud se nepoužije DSN."},
    {"", "Extended Properties",
     "Další části řetězce ODBC, které se předají ovladači tak, jak jsou."},
};

}  // namespace

QString propertyHelp(const std::string& provider, const std::string& property)
{
    const Help* general = nullptr;
    for (const Help& help : helps) {
        if (property != help.property)
            continue;
        if (provider == help.provider)
            return QString::fromUtf8(help.text);
        if (!*help.provider && !general)
            general = &help;
    }
    return general ? QString::fromUtf8(general->text) : QString();
}
