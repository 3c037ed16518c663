#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace tarvix::common {

QString SoNumeros(const QString& texto, int tamanhoMinimo = 0);
QString FormataCNPJCPF(const QString& texto);
QString FormataTelefone(const QString& texto);
QString TextoEntre(const QString& inicio, const QString& fim, const QString& texto);
QString RemoveZerosEsquerda(const QString& texto);

// SQL literals. Invoice and service values are bound as parameters; these serve the rest.
QString SQLTexto(const QString& texto);
QString SQLInteiro(qint64 valor);
QString SQLData(const QDateTime& data);
QString SQLData(const QDate& data);
QString SQLNumero(double valor);

// The version number of a program file: major*1000 + minor*100 + release*10 + build (2.1.0.5 is 2105).
int NumeroVersao(int maior, int menor, int release, int build);
// NumeroVersao of our own program; 0 for any other file.
int VersaoArquivo(const QString& arquivo);

// Money rounding; kind 2 is ABNT NBR 5891 to two decimals.
double Arredonda(double valor, int tipo = 2);
bool ValoresIguais(double a, double b);
// Two decimals, halves to the even neighbour (the platform's RoundTo(valor, -2)).
double ArredondaDuasCasas(double valor);

// The version digits of this build ("1001") and the number they make.
QString DigitosVersao();
int VersaoAppNumero();

} // namespace tarvix::common
