// The display labels of the well-known field names of form packages; any
// other name is shown as it is. Names are compared exactly.

const FIELD_LABELS = new Map([
  ['okul_kodu', 'Okul kodu'],
  ['kurum_kodu', 'Kurum kodu'],
  ['kitapcik_no', 'Kitapçık no'],
  ['tel', 'Telefon'],
  ['cinsiyet', 'Cinsiyet'],
  ['ogrenci_no', 'Öğrenci no'],
  ['sinif', 'Sınıf'],
  ['sube', 'Şube'],
  ['alan', 'Alan'],
  ['kitapcik', 'Kitapçık'],
  ['oturum', 'Oturum'],
  ['tc', 'TC kimlik / tel'],
  ['grup_no', 'Grup no'],
  ['ad_soyad', 'Ad soyad'],
  ['turkce', 'Türkçe'],
  ['sosyal', 'Sosyal bilimler'],
  ['matematik', 'Matematik'],
  ['fen', 'Fen bilimleri'],
  ['ders1', '1. ders'],
  ['ders2', '2. ders'],
  ['ders3', '3. ders'],
  ['ders4', '4. ders'],
  ['turkce_23', 'Türkçe (2-3)'],
  ['hayat_23', 'Hayat bilgisi (2-3)'],
  ['ingilizce_23', 'İngilizce (2-3)'],
  ['matematik_23', 'Matematik (2-3)'],
  ['fen_23', 'Fen bilimleri (2-3)'],
  ['din', 'Din kültürü'],
  ['ingilizce', 'İngilizce'],
]);

export function fieldLabel(name) {
  return FIELD_LABELS.get(name) ?? name;
}
