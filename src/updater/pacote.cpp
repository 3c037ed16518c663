/*
 * Writes update packages, reads them back, and installs them so that a failure or a crash can be
 * undone. Reading goes through percorre, which checks the version line, each path and each entry
 * type and hands the files one by one to LePacote or InstalaPacote. An installation keeps its
 * state on disk in the work folder: the owner's process number, the new files under "novo/", the
 * old ones under "antigo/" and the journal. The journal is the switch: once it exists,
 * RecuperaAtualizacaoInterrompida restores the old files; before that, it just deletes the folder.
 * Hence the journal must be written after the old files are kept and before the first replacement.
 */
#include "updater/pacote.h"

#include "common/erro.h"
#include "common/ini.h"
#include "service/atualizacao.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

namespace tarvix::atualizador {

using common::Erro;
namespace fs = std::filesystem;

namespace {

// Deleters for unique_ptr, so that libarchive objects are released on every throw. Read and write
// handles have separate free functions and must not be swapped.
struct LiberaLeitura {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct LiberaEscrita {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct LiberaEntrada {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

QString erroArchive(archive* a) {
    const char* t = archive_error_string(a);
    return t ? QString::fromUtf8(t) : QStringLiteral("erro desconhecido");
}

// The entry's path made relative and plain; empty when it could leave the folder.
QString caminhoSeguro(const QString& bruto) {
    QString c = bruto;
    if (c.contains(QLatin1Char('\\')) || c.startsWith(QLatin1Char('/')) || c.contains(QLatin1Char(':')))
        return {};
    // Empty parts and "." are dropped, so "./bin//x" becomes "bin/x". A ".." is refused even where
    // it would stay inside, as in "a/../b". The work folder is refused as first part, because a
    // package file there would mix with the installer's own.
    QStringList partes;
    for (const QString& p : c.split(QLatin1Char('/'))) {
        if (p.isEmpty() || p == QLatin1String(".")) continue;
        if (p == QLatin1String("..")) return {};
        partes << p;
    }
    if (partes.isEmpty() || partes.first() == PastaTrabalho) return {};
    return partes.join(QLatin1Char('/'));
}

// Goes through Qt's file name encoding so that std::filesystem addresses the same file as the
// QFile calls on the same string.
fs::path caminhoFs(const QString& s) {
    return fs::path(QFile::encodeName(s).toStdString());
}

const QString Diario = QStringLiteral("diario");
// The process installing: while it runs, its work folder is not an interrupted installation.
const QString Dono = QStringLiteral("processo");

} // namespace

void CriaPacote(const QString& arquivoPacote, const std::vector<ArquivoPacote>& arquivos, int versao) {
    if (versao <= 0) throw Erro(QStringLiteral("Informe a versão do pacote (um número maior que zero)."));
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(QFile::encodeName(arquivoPacote).constData(), "wb"),
                                            std::fclose);
    // Written with plain fwrite before the archive opens on the same FILE, so the line stays
    // uncompressed at the very start and the gzip data follows directly after its newline.
    const QByteArray cabecalho = service::CabecalhoPacote + QByteArray::number(versao) + '\n';
    if (!f ||
        std::fwrite(cabecalho.constData(), 1, size_t(cabecalho.size()), f.get()) != size_t(cabecalho.size()))
        throw Erro(QStringLiteral("Não foi possível criar o pacote %1.").arg(arquivoPacote));
    // Declared after `f` on purpose: locals are destroyed in reverse order, and freeing an archive
    // that is still open may write its last bytes to the file, which must not be closed yet.
    std::unique_ptr<archive, LiberaEscrita> a(archive_write_new());
    archive_write_add_filter_gzip(a.get());
    archive_write_set_format_pax_restricted(a.get());
    if (archive_write_open_FILE(a.get(), f.get()) != ARCHIVE_OK)
        throw Erro(QStringLiteral("Não foi possível criar o pacote %1: %2")
                       .arg(arquivoPacote, erroArchive(a.get())));
    for (const ArquivoPacote& arq : arquivos) {
        std::unique_ptr<archive_entry, LiberaEntrada> e(archive_entry_new());
        archive_entry_set_pathname_utf8(e.get(), arq.caminho.toUtf8().constData());
        // The tar header stores the size, so it has to be known before the header is written.
        archive_entry_set_size(e.get(), arq.conteudo.size());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), arq.executavel ? 0755 : 0644);
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK ||
            archive_write_data(a.get(), arq.conteudo.constData(), size_t(arq.conteudo.size())) !=
                arq.conteudo.size())
            throw Erro(QStringLiteral("Não foi possível gravar %1 no pacote: %2")
                           .arg(arq.caminho, erroArchive(a.get())));
    }
    // Closing writes the end of the archive and fflush pushes out the C library's buffer. Errors
    // have to be caught here, because the result of the later fclose is not looked at.
    if (archive_write_close(a.get()) != ARCHIVE_OK || std::fflush(f.get()) != 0)
        throw Erro(QStringLiteral("Não foi possível fechar o pacote %1: %2")
                       .arg(arquivoPacote, erroArchive(a.get())));
}

// Loads every file whole into memory and raises on the first one it cannot read, so an incomplete
// list is never returned.
std::vector<ArquivoPacote> ArquivosDaPasta(const QString& pasta) {
    std::vector<ArquivoPacote> r;
    // Absolute, so that a folder given as "instalacao/" does not become part of every path.
    const QDir raiz(QFileInfo(pasta).absoluteFilePath());
    // Hidden files belong to the installation too. Linked folders are not entered, while a link to
    // a file is read through and packed as an ordinary file with the target's content.
    QDirIterator it(raiz.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString arquivo = it.next();
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly)) throw Erro(QStringLiteral("Não foi possível ler %1.").arg(arquivo));
        r.push_back({raiz.relativeFilePath(arquivo), f.readAll(), QFileInfo(arquivo).isExecutable()});
    }
    // The directory order depends on the file system; sorting makes the order in the package
    // depend on the paths alone.
    std::sort(r.begin(), r.end(),
              [](const ArquivoPacote& a, const ArquivoPacote& b) { return a.caminho < b.caminho; });
    return r;
}

namespace {

// Walks the package; `arquivo` gets each regular file with its relative path, content reader and mode.
template <class F> void percorre(const QString& arquivoPacote, F&& arquivo) {
    std::unique_ptr<archive, LiberaLeitura> a(archive_read_new());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    auto invalido = [&](const QString& motivo) {
        return Erro(QStringLiteral("Pacote de atualização inválido (%1): %2")
                        .arg(QFileInfo(arquivoPacote).fileName(), motivo));
    };
    qint64 inicio = 0;
    // Also yields the offset where the archive begins, which is used for the seek below:
    // libarchive has to start at the gzip data, after the version line.
    if (service::VersaoDoPacote(arquivoPacote, &inicio) <= 0)
        throw invalido(QStringLiteral("o pacote não informa a sua versão"));
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(QFile::encodeName(arquivoPacote).constData(), "rb"),
                                            std::fclose);
    if (!f || std::fseek(f.get(), long(inicio), SEEK_SET) != 0)
        throw invalido(QStringLiteral("o arquivo não pode ser lido"));
    if (archive_read_open_FILE(a.get(), f.get()) != ARCHIVE_OK) throw invalido(erroArchive(a.get()));
    archive_entry* e = nullptr;
    int lidos = 0;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) break;
        // Warnings from libarchive are refused like errors; only a clear OK goes on.
        if (r != ARCHIVE_OK) throw invalido(erroArchive(a.get()));
        const char* utf8 = archive_entry_pathname_utf8(e);
        const QString bruto =
            utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(e));
        const QString caminho = caminhoSeguro(bruto);
        // Comes before the type check, so even a folder entry with a forbidden path rejects the
        // whole package.
        if (caminho.isEmpty()) throw invalido(QStringLiteral("caminho não permitido: %1").arg(bruto));
        const auto tipo = archive_entry_filetype(e);
        // Folders are not passed on; the installer creates those its files need, so an empty
        // folder in a package has no effect.
        if (tipo == AE_IFDIR) continue;
        // Tar marks a hard link apart from the file type, so the type alone would let one through
        // as a regular file.
        if (tipo != AE_IFREG || archive_entry_hardlink(e))
            throw invalido(QStringLiteral("%1 não é um arquivo comum").arg(bruto));
        const bool executavel = (archive_entry_perm(e) & 0111) != 0;
        // The reader passed along streams the current entry in 64 KB pieces. It must be used
        // inside the callback, because the next header moves the archive on.
        arquivo(caminho, executavel, [&](QIODevice& destino) {
            char buf[64 * 1024];
            for (;;) {
                const la_ssize_t n = archive_read_data(a.get(), buf, sizeof buf);
                if (n == 0) return;
                if (n < 0) throw invalido(erroArchive(a.get()));
                if (destino.write(buf, n) != n)
                    throw Erro(
                        QStringLiteral("Não foi possível gravar %1: %2").arg(caminho, destino.errorString()));
            }
        });
        ++lidos;
    }
    if (lidos == 0) throw invalido(QStringLiteral("nenhum arquivo"));
}

} // namespace

std::vector<ArquivoPacote> LePacote(const QString& arquivoPacote) {
    std::vector<ArquivoPacote> r;
    percorre(arquivoPacote, [&](const QString& caminho, bool executavel, const auto& le) {
        QByteArray dados;
        QBuffer buffer(&dados);
        buffer.open(QIODevice::WriteOnly);
        le(buffer);
        r.push_back({caminho, dados, executavel});
    });
    return r;
}

namespace {

// One journal line: the path, and whether something stood there before. `existia` decides between
// putting the old file back and deleting the new one.
struct Troca {
    QString caminho;
    bool existia = false;
};

std::vector<Troca> leDiario(const QString& arquivo) {
    std::vector<Troca> r;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return r;
    for (const QByteArray& linha : f.readAll().split('\n')) {
        // A line is a flag, a tab and the path: "1\tbin/x" gives "bin/x" with existia true. The
        // empty piece after the last newline falls out by its size. Paths are checked again, since
        // the undo renames and deletes by them.
        if (linha.size() < 3 || linha[1] != '\t') continue;
        const QString caminho = caminhoSeguro(QString::fromUtf8(linha.mid(2)));
        if (!caminho.isEmpty()) r.push_back({caminho, linha[0] == '1'});
    }
    return r;
}

// Puts back what the journal lists: the old file where there was one, nothing where there was none.
void desfaz(const QString& base, const QString& trabalho, const std::vector<Troca>& trocas) {
    // Takes the full list, replaced or not. A file not yet replaced gets its own old content back,
    // and removing one that never arrived does nothing. Errors go into `ec`, so one bad file does
    // not stop the rest.
    for (const Troca& t : trocas) {
        std::error_code ec;
        const fs::path destino = caminhoFs(base + t.caminho);
        if (t.existia) {
            const fs::path antigo = caminhoFs(trabalho + QStringLiteral("antigo/") + t.caminho);
            // The rename empties "antigo/" as it goes, so an undo that itself broke off can be
            // repeated: files already put back are no longer there and are left alone.
            if (fs::exists(antigo, ec)) fs::rename(antigo, destino, ec);
        } else {
            fs::remove(destino, ec);
        }
    }
}

// The first part of `caminho` below `base` (the file included) that is a symbolic link; empty when none.
QString ligacaoNoCaminho(const QString& base, const QString& caminho) {
    QString parcial;
    for (const QString& parte : caminho.split(QLatin1Char('/'))) {
        parcial += (parcial.isEmpty() ? QString() : QStringLiteral("/")) + parte;
        const QFileInfo i(base + parcial);
        // Asked before exists(), which follows links and would report a dangling one as missing.
        // For "bin/x" the loop tests "bin" and then "bin/x"; after the first missing part nothing
        // further can exist.
        if (i.isSymLink()) return parcial;
        if (!i.exists()) return {};
    }
    return {};
}

void removeTrabalho(const QString& trabalho) {
    std::error_code ec;
    fs::remove_all(caminhoFs(trabalho), ec);
}

} // namespace

bool ProcessoAtivo(qint64 pid) {
#ifdef Q_OS_UNIX
    // Signal 0 sends nothing and only tests for the process; EPERM means it exists but belongs to
    // another user. Zero and negative numbers address process groups, so they are ruled out first.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
#else
    Q_UNUSED(pid);
    return false;
#endif
}

bool RecuperaAtualizacaoInterrompida(const QString& pasta) {
    const QString base = common::ComBarraFinal(pasta);
    const QString trabalho = base + PastaTrabalho + QLatin1Char('/');
    if (!QFileInfo(trabalho).isDir()) return false;
    {
        QFile f(trabalho + Dono);
        const qint64 dono = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
        // A missing or unreadable owner file gives 0, which counts as not running. This process's
        // own number does not block either: an installation here writes it only after this call,
        // so finding it means an old folder and a reused number.
        if (dono != QCoreApplication::applicationPid() && ProcessoAtivo(dono)) return false;
    }
    const QString diario = trabalho + Diario;
    // Without a journal no file was replaced, so the folder is just leftover unpacking: it is
    // deleted and the result is false.
    const bool desfazer = QFileInfo::exists(diario);
    if (desfazer) desfaz(base, trabalho, leDiario(diario));
    removeTrabalho(trabalho);
    return desfazer;
}

bool InstalaPacote(const QString& pasta, const QString& arquivoPacote, const OpcoesInstalacao& opcoes,
                   QStringList* substituidos) {
    const QString base = common::ComBarraFinal(pasta);
    const QString trabalho = base + PastaTrabalho + QLatin1Char('/');
    // Checked before the recovery and the unpacking, which would otherwise work, and delete,
    // wherever the link points.
    if (QFileInfo(base + PastaTrabalho).isSymLink())
        throw Erro(
            QStringLiteral("Não foi possível instalar: a pasta de trabalho %1 é uma ligação simbólica.")
                .arg(PastaTrabalho));
    RecuperaAtualizacaoInterrompida(base);
    const QString novo = trabalho + QStringLiteral("novo/");
    const QString antigo = trabalho + QStringLiteral("antigo/");

    // 1. Unpack beside the installation; nothing of it is touched yet.
    std::map<QString, bool> arquivos;
    try {
        // The constructor only stores the name; mkpath in the condition below creates the folder
        // before open() needs it.
        QSaveFile dono(trabalho + Dono);
        if (!QDir().mkpath(trabalho) || !dono.open(QIODevice::WriteOnly) ||
            dono.write(QByteArray::number(QCoreApplication::applicationPid())) < 0 || !dono.commit())
            throw Erro(QStringLiteral("Não foi possível criar a pasta de trabalho %1.").arg(trabalho));
        percorre(arquivoPacote, [&](const QString& caminho, bool executavel, const auto& le) {
            const QString destino = novo + caminho;
            if (!QDir().mkpath(QFileInfo(destino).absolutePath()))
                throw Erro(QStringLiteral("Não foi possível criar a pasta de %1.").arg(destino));
            QFile f(destino);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw Erro(QStringLiteral("Não foi possível gravar %1: %2").arg(destino, f.errorString()));
            le(f);
            f.close();
            f.setPermissions(executavel ? QFileDevice::Permissions(0x7755)
                                        : QFileDevice::Permissions(0x6644));
            // Keyed by path, so an entry that occurs twice is replaced once, with the content and
            // mode unpacked last.
            arquivos[caminho] = executavel;
        });
    } catch (...) {
        // Nothing outside the work folder has changed so far, so deleting it is the whole undo.
        removeTrabalho(trabalho);
        throw;
    }

    // A link inside the folder would make a rename write wherever it points.
    for (const auto& [caminho, executavel] : arquivos) {
        Q_UNUSED(executavel);
        if (const QString link = ligacaoNoCaminho(base, caminho); !link.isEmpty()) {
            removeTrabalho(trabalho);
            throw Erro(
                QStringLiteral("Não foi possível instalar %1: %2 é uma ligação simbólica. A instalação "
                               "anterior foi mantida.")
                    .arg(caminho, link));
        }
    }

    // 2. Keep the old files (hard links: no copy, same disk) and write the journal.
    std::vector<Troca> trocas;
    try {
        for (const auto& [caminho, executavel] : arquivos) {
            Q_UNUSED(executavel);
            const QFileInfo atual(base + caminho);
            Troca t{caminho, atual.exists() || atual.isSymLink()};
            // Something present that is not a file, such as a folder, gets no kept copy. The
            // rename onto it then fails, and the undo leaves it as it stands.
            if (t.existia && atual.isFile()) {
                const fs::path guarda = caminhoFs(antigo + caminho);
                fs::create_directories(guarda.parent_path());
                std::error_code ec;
                // The link is a second name for the same data. The later rename only gives the
                // original name to the new file, so the old content lives on here. Disks without
                // hard links get a real copy.
                fs::create_hard_link(caminhoFs(base + caminho), guarda, ec);
                if (ec)
                    fs::copy_file(caminhoFs(base + caminho), guarda, fs::copy_options::overwrite_existing);
            }
            trocas.push_back(t);
        }
        // QSaveFile makes the journal appear complete on commit or not at all, so recovery never
        // works from half a list.
        QSaveFile diario(trabalho + Diario);
        if (!diario.open(QIODevice::WriteOnly)) throw Erro(diario.errorString());
        for (const Troca& t : trocas)
            diario.write((t.existia ? "1\t" : "0\t") + t.caminho.toUtf8() + '\n');
        if (!diario.commit()) throw Erro(diario.errorString());
    } catch (const fs::filesystem_error& e) {
        removeTrabalho(trabalho);
        throw Erro(QStringLiteral("Não foi possível guardar os arquivos atuais: %1")
                       .arg(QString::fromLocal8Bit(e.what())));
    } catch (const Erro& e) {
        removeTrabalho(trabalho);
        throw Erro(QStringLiteral("Não foi possível preparar a atualização: %1").arg(e.texto()));
    }

    // 3. Each file takes its place by one rename.
    int feitos = 0;
    for (const Troca& t : trocas) {
        std::error_code ec;
        const fs::path destino = caminhoFs(base + t.caminho);
        fs::create_directories(destino.parent_path(), ec);
        if (!ec) fs::rename(caminhoFs(novo + t.caminho), destino, ec);
        if (ec) {
            // The whole list is undone, not only the first `feitos` entries, and the work folder
            // goes last because the old files are in it.
            desfaz(base, trabalho, trocas);
            removeTrabalho(trabalho);
            throw Erro(
                QStringLiteral("Não foi possível substituir %1 (%2). A instalação anterior foi mantida.")
                    .arg(t.caminho, QString::fromLocal8Bit(ec.message().c_str())));
        }
        if (substituidos) *substituidos << t.caminho;
        // The count is at least 1 here, so the default of -1 never matches. With 2, the second
        // replacement ends the run with journal and old files in place.
        if (++feitos == opcoes.interrompeApos) {
            QFile::remove(trabalho + Dono); // as after a crash: nobody is installing any more
            return false;
        }
    }

    // 4. Done: without the journal there is nothing to undo.
    QFile::remove(trabalho + Diario);
    // Must follow the journal's removal: a crash while "antigo/" is half deleted would otherwise
    // make recovery restore some old files among the new ones.
    removeTrabalho(trabalho);
    return true;
}

} // namespace tarvix::atualizador
